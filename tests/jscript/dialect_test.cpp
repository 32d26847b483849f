// What an author of old JScript writes and expects, and programs that used to
// break the host or the game: each through the ScriptHost seam.
#include "jscript/host_fixture.h"

namespace gorvik::test {
namespace {

using DialectTest = JScriptHostTest;

TEST_F(DialectTest, OldJScriptReadsAsItsAuthorsExpect) {
    struct Case { const char* expr; Value out; };
    const Case cases[] = {
        // Legacy octal literals and escapes.
        {"010 + 1", Value::integer(9)},
        {"080", Value::integer(80)},
        {"'\\052'", Value::text("*")},
        // A function declared in a block is called after it.
        {"if (true) { function inBlock() { return 'b'; } } inBlock()", Value::text("b")},
        // A labelled continue goes on with the outer loop.
        {"var n = 0; outer: for (var i = 0; i < 3; i++) { for (var j = 0; j < 3; j++) { if (j == 1) continue outer; n++; } } n",
         Value::integer(3)},
        // The full year from 2000 on, less 1900 in the century before.
        {"new Date(2010, 0, 1).getYear()", Value::integer(2010)},
        {"new Date(1995, 0, 1).getYear()", Value::integer(95)},
        {"new Date(1850, 0, 1).getYear()", Value::integer(1850)},
        // A negative start of substr counts as 0.
        {"'abcd'.substr(-1, 3)", Value::text("abc")},
        {"'abcd'.substr(1)", Value::text("bcd")},
        {"'abcd'.substr(2, 1)", Value::text("c")},
        // toFixed rounds the digits the number prints as.
        {"(0.95).toFixed(1)", Value::text("1.0")},
        {"(1.005).toFixed(2)", Value::text("1.01")},
        {"(-0.95).toFixed(1)", Value::text("-1.0")},
        {"(9.995).toFixed(2)", Value::text("10.00")},
        {"(2.5).toFixed(0)", Value::text("3")},
        {"(1.25).toFixed(3)", Value::text("1.250")},
        {"(-0.04).toFixed(1)", Value::text("-0.0")},
        {"(1e21).toFixed(2)", Value::text("1e+21")},
        // sort(null) sorts.
        {"[3, 1, 2].sort(null).join()", Value::text("1,2,3")},
        {"[3, 1, 2].sort(function (a, b) { return b - a; }).join()", Value::text("3,2,1")},
        // A function's arguments through the function.
        {"function args() { return args.arguments.length; } args(1, 2, 3)", Value::integer(3)},
        // Errors carry number and description.
        {"try { null.x; } catch (e) { e.number }", Value::integer(-2146823281)},
        {"try { nosuch; } catch (e) { e.number }", Value::integer(-2146823279)},
        {"try { null.x; } catch (e) { e.description != '' }", Value::boolean(true)},
        {"new Error('mine').number", Value::integer(0)},
        {"new Error('mine').description", Value::text("mine")},
        {"var e = new Error('x'); e.number = 7; e.description = 'y'; e.number + e.description", Value::text("7y")},
        // The engine tells its name and version.
        {"ScriptEngine() + ' ' + ScriptEngineMajorVersion() + '.' + ScriptEngineMinorVersion()", Value::text("JScript 5.8")},
        {"typeof ScriptEngineBuildVersion()", Value::text("number")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(evalOk(c.expr), c.out);
    }
    // toFixed still refuses what the standard refuses.
    Value v;
    EXPECT_FALSE(host.eval("(1).toFixed(200)", v));
    EXPECT_NE(host.error().description.find("RangeError"), std::string::npos) << host.error().description;
}

TEST_F(DialectTest, ConditionalCompilationComments) {
    struct Case { const char* program; Value out; };
    const Case cases[] = {
        {"var r = 'plain';\n/*@cc_on @*/\n/*@if (@_jscript)\n r = 'jscript';\n@else @*/\n r = 'other';\n/*@end @*/",
         Value::text("jscript")},
        {"/*@cc_on\n var r = @_jscript_version >= 5 ? 'new' : 'old';\n@*/", Value::text("new")},
        {"/*@cc_on @*/\nvar r = 'a';\n/*@if (@_nosuch) r = 'b'; @elif (@_win32) r = 'c'; @end @*/", Value::text("c")},
        {"/*@cc_on @set @level = 3 @*/\nvar r = /*@level + @*/ 1;", Value::integer(4)},
        // Without @cc_on the comments are comments.
        {"var r = 'plain';\n/*@if (@_jscript) r = 'jscript'; @end @*/", Value::text("plain")},
        // Text in strings stays as it is.
        {"/*@cc_on @*/ var r = 'mail@if.example /*@ x @*/';", Value::text("mail@if.example /*@ x @*/")},
        // A branch not taken need not parse.
        {"/*@cc_on @*/ var r = 1;\n/*@if (@_jscript_version < 5) r = ))( ; @else @*/ r = 2; /*@end @*/",
         Value::integer(2)},
        {"/*@cc_on @*/ var r = 0;\n/*@if (@_win32)\n r = 1;\n@elif (@_mac) this is not code\n@else\n also not\n@end @*/",
         Value::integer(1)},
        // Nested chains; a skipped one is skipped whole.
        {"/*@cc_on\n var r = 'a';\n @if (false) @if (true) r = 'b'; @else r = 'c'; @end r += 'x'; @else r += 'd'; @end @*/",
         Value::text("ad")},
        {"/*@cc_on\n var r = 'a';\n @if (@_jscript) @if (@_jscript_build > 100 && !@_nosuch) r += 'b'; @end @end @*/",
         Value::text("ab")},
        // @set values count in later conditions.
        {"/*@cc_on @set @debug = 2 * 3 @*/ var r = 0;\n/*@if (@debug == 6) r = 'six'; @else r = 'not'; @end @*/",
         Value::text("six")},
        // A condition the reader cannot work out is left to the program.
        {"/*@cc_on @*/ var r = 0;\n/*@if ('a' == 'a') r = 'run'; @else r = 'else'; @end @*/", Value::text("run")},
        // Before @cc_on, /*@ ... @*/ is a comment; after it, code.
        {"var r = 'c';\n/*@ r = 'early'; @*/\n/*@cc_on @*/\n/*@ r += 'late'; @*/", Value::text("clate")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        load(c.program);
        EXPECT_EQ(evalOk("r"), c.out);
    }
    // Lines stay where they were.
    host.reset();
    EXPECT_FALSE(host.addCode("/*@cc_on @*/\n/*@if (@_jscript)\n @*/\nnosuch();\n/*@end @*/"));
    EXPECT_EQ(host.error().line, 4);
}

// What an old program reads from the errors the engine throws: the old
// engine's number (0x800A0000 plus its code) and description.
TEST_F(DialectTest, ErrorsCarryTheOldNumbersAndTexts) {
    struct Case { const char* code; int number; const char* description; };
    const Case cases[] = {
        {"nosuch", 5009, "'nosuch' is undefined"},
        {"var o; o.x", 5007, "'o' is null or not an object"},
        {"var o = {}; o.a.b", 5007, "'o.a' is null or not an object"},
        {"var o = {}; o.missing()", 438, "Object doesn't support this property or method"},
        {"var f = 3; f()", 5002, "Function expected"},
        {"new (3)", 445, "Object doesn't support this action"},
        {"({}) instanceof 3", 5002, "Function expected"},
        {"'x' in 3", 5007, "Object expected"},
        {"new Array(-1)", 5029, "Array length must be a finite positive integer"},
        {"(1).toPrecision(200)", 5027, "The precision is out of range"},
        {"(10).toString(99)", 5, "Invalid procedure call or argument"},
        {"decodeURIComponent('%')", 5025, "The URI to be decoded is not a valid encoding"},
        {"function down() { return down() + 1; } down()", 28, "Out of stack space"},
        {"Date.prototype.getTime.call({})", 5006, "Date object expected"},
        {"RegExp.prototype.exec.call({}, 'a')", 5016, "Regular Expression object expected"},
        {"Number.prototype.toFixed.call('a', 1)", 5001, "Number expected"},
        // Syntax errors of eval and new Function.
        {"eval('var a = \"open')", 1015, "Unterminated string constant"},
        {"eval('/* open')", 1016, "Unterminated comment"},
        {"eval('var a = 1 #')", 1014, "Invalid character"},
        {"eval('var a = 1 \\x01')", 1014, "Invalid character"},
        {"eval('return 1')", 1018, "'return' statement outside of function"},
        {"eval('break')", 1019, "Can't have 'break' outside of loop"},
        {"eval('if (true) { continue; }')", 1020, "Can't have 'continue' outside of loop"},
        {"eval('do {} until (1)')", 1024, "Expected 'while'"},
        {"eval('if (1 { }')", 1006, "Expected ')'"},
        {"eval('var = 1')", 1010, "Expected identifier"},
        {"eval('var a = [1, 2')", 1007, "Expected ']'"},
        {"new Function('a', 'return a +')", 1002, "Syntax error"},
        {"eval('throw\\n1')", 1035, "Throw must be followed by an expression on the same source line"},
        {"new RegExp('a{2')", 0, ""},
        {"new RegExp('(a')", 5020, "Expected ')' in regular expression"},
        {"new RegExp('[a')", 5019, "Expected ']' in regular expression"},
        {"new RegExp('*')", 5018, "Unexpected quantifier"},
        {"new RegExp('[z-a]')", 5021, "Invalid range in character set"},
    };
    const int base = static_cast<int>(0x800A0000u - 0x100000000ull);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string probe = std::string("var r; try { ") + c.code +
                                  "; r = 'no error'; } catch (e) { r = (e.number - (" + std::to_string(base) +
                                  ")) + ' ' + e.description; } r";
        if (c.number == 0) {
            // The old engine read it as plain text too.
            EXPECT_EQ(evalOk(probe).toText(), "no error");
            continue;
        }
        EXPECT_EQ(evalOk(probe).toText(), std::to_string(c.number) + " " + c.description);
    }
    // The program's own errors keep what it gave them.
    EXPECT_EQ(evalOk("try { throw new TypeError('mine'); } catch (e) { e.number + ' ' + e.description }"),
              Value::text("0 mine"));
    // A member of the game that fails says why, in its own words.
    EXPECT_EQ(evalOk("try { true = 1; } catch (e) { e.description }"), Value::text("Illegal assignment"));
}

// new Error(number, description): a number first is the error's number.
TEST_F(DialectTest, ErrorConstructorsTakeANumberFirst) {
    struct Case { const char* expr; Value out; };
    const Case cases[] = {
        {"var e = new Error(5, 'five'); e.number + ' ' + e.description + ' ' + e.message", Value::text("5 five five")},
        {"var e = new Error(-2146828275); e.number + '|' + e.message + '|' + e.description", Value::text("-2146828275||")},
        {"new Error('text').number", Value::integer(0)},
        {"new Error('text').message", Value::text("text")},
        {"new RangeError(7, 'r').number", Value::integer(7)},
        {"Error(3, 'called').description", Value::text("called")},
        {"new Error(1) instanceof Error", Value::boolean(true)},
        {"new TypeError(1) instanceof Error && new TypeError(1) instanceof TypeError", Value::boolean(true)},
        {"new Error(1).constructor === Error", Value::boolean(true)},
        {"Object.prototype.toString.call(new Error(2))", Value::text("[object Error]")},
        {"try { throw new Error(9, 'nine'); } catch (e) { e.number * 10 + e.description.length }", Value::integer(94)},
        {"try { null.x; } catch (e) { e instanceof TypeError }", Value::boolean(true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(evalOk(c.expr), c.out);
    }
}

TEST_F(DialectTest, StringAndClassNamesAsTheOldEngineWroteThem) {
    struct Case { const char* expr; Value out; };
    const Case cases[] = {
        {"'t'.anchor('n')", Value::text("<A NAME=\"n\">t</A>")},
        {"'t'.link('u?a=\"b\"')", Value::text("<A HREF=\"u?a=\"b\"\">t</A>")},
        {"'t'.fontcolor('red') + 't'.fontsize(7)", Value::text("<FONT COLOR=\"red\">t</FONT><FONT SIZE=\"7\">t</FONT>")},
        {"'t'.big() + 't'.small() + 't'.blink() + 't'.bold()", Value::text("<BIG>t</BIG><SMALL>t</SMALL><BLINK>t</BLINK><B>t</B>")},
        {"'t'.fixed() + 't'.italics() + 't'.strike() + 't'.sub() + 't'.sup()",
         Value::text("<TT>t</TT><I>t</I><STRIKE>t</STRIKE><SUB>t</SUB><SUP>t</SUP>")},
        {"'t'.anchor()", Value::text("<A NAME=\"undefined\">t</A>")},
        {"String.prototype.bold.call(12)", Value::text("<B>12</B>")},
        {"try { String.prototype.bold.call(null); 'no'; } catch (e) { e instanceof TypeError }", Value::boolean(true)},
        // The class names.
        {"(function () { return Object.prototype.toString.call(arguments); })(1)", Value::text("[object Object]")},
        {"Object.prototype.toString.call([])", Value::text("[object Array]")},
        {"Object.prototype.toString.call(null)", Value::text("[object Null]")},
        {"({}).toString()", Value::text("[object Object]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(evalOk(c.expr), c.out);
    }
}

TEST_F(DialectTest, RegExpStaticsFollowEveryMatch) {
    struct Case { const char* expr; Value out; };
    const Case cases[] = {
        {"/b(c)/.exec('abcd'); RegExp.index + ',' + RegExp.lastIndex + ',' + RegExp.$1", Value::text("1,3,c")},
        {"'xxyy'.match(/y+/); RegExp.index + ',' + RegExp.lastIndex + ',' + RegExp.lastMatch", Value::text("2,4,yy")},
        {"/q/.test('aqa'); RegExp.leftContext + RegExp.rightContext + RegExp.input", Value::text("aaaqa")},
        {"'a1b2'.replace(/(\\d)/g, '-'); RegExp.$1 + RegExp.lastIndex", Value::text("24")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(evalOk(c.expr), c.out);
    }
}

TEST_F(DialectTest, TrailingCommasInArraysCountAnElement) {
    struct Case { const char* program; Value out; };
    const Case cases[] = {
        {"var r = [1,].length;", Value::integer(2)},
        {"var r = [1, 2, ].length;", Value::integer(3)},
        {"var r = [,].length;", Value::integer(2)},
        {"var r = [].length + [1].length;", Value::integer(1)},
        {"var r = [1, /* note */ ].length;", Value::integer(2)},
        {"var r = [[1,],].length * 10 + [[1,],][0].length;", Value::integer(22)},
        // Not an array: text and patterns stay as they are.
        {"var r = '[1,]'.length;", Value::integer(4)},
        {"var r = /[a,]/.test(',') + '';", Value::text("true")},
        {"var a = [4, 2]; var r = a[1] / 2 + /,]/.source.length;", Value::integer(3)},
        {"var r = ({a: [1,]}).a.length;", Value::integer(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        load(c.program);
        EXPECT_EQ(evalOk("r"), c.out);
    }
}

// Faults of the old host, each a program a player can write.
TEST_F(DialectTest, NoProgramBreaksTheHostOrTheGame) {
    // One line used to crash the process.
    EXPECT_EQ(evalOk("Object.prototype.toString.call()"), Value::text("[object Undefined]"));
    // Replacing the language's own objects does not reach the host's glue.
    ASSERT_TRUE(host.executeStatement("Array = 1; Object = 1; Function.prototype.apply = null; "
                                      "Function.prototype.call = null; JSON = 1; String = 1; Number = 1; "
                                      "Reflect = 1; Array.prototype = null;"));
    EXPECT_EQ(evalOk("sum(1, 2, 3)"), Value::integer(6));
    EXPECT_EQ(evalOk("fire(1, 2)"), Value::boolean(true));
    EXPECT_EQ(evalOk("Heading = 2; Heading + energy"), Value::integer(102));
    EXPECT_EQ(evalOk("MsgBox('x')"), Value::integer(1));
    EXPECT_EQ(evalOk("'abcd'.substr(-1, 2) + (0.95).toFixed(1) + [2, 1].sort(null)"), Value::text("ab1.01,2"));
    EXPECT_EQ(evalOk("echo([1, [2]])"), Value::array({Value::integer(1), Value::array({Value::integer(2)})}));
    EXPECT_TRUE(notified.empty());

    // A break under a label inside a loop leaves the loop.
    host.setTimeout(2000);
    EXPECT_EQ(evalOk("var n = 0; while (true) { n++; lbl: break; } n"), Value::integer(1));
    EXPECT_EQ(evalOk("var m = 0; for (;;) { m++; lbl: { break; } } m"), Value::integer(1));
}

// Errors thrown while running are run-time errors, at their line, whatever
// their kind; statements the language forbids only when they run stop the
// program there, not at load.
TEST_F(DialectTest, RunTimeErrorsStandWhereTheyAre) {
    struct Case { const char* program; int line; const char* description; };
    const Case cases[] = {
        {"var a = 1;\nfunction Core() {\n  return JSON.parse('{bad');\n}", 3, "SyntaxError: JSON.parse"},
        {"function Core() {\n\n  throw new SyntaxError('made up');\n}", 3, "SyntaxError: made up"},
        {"function Core() {\n  var x = 1;\n  true = 1;\n}", 3, "ReferenceError: Illegal assignment"},
        {"var x = 1, y = 2;\nfunction Core() {\n  (x && y)++;\n}", 3, "ReferenceError: Illegal assignment"},
        {"function Core() {\n  if (energy < 0) { 1 = 2; }\n  f() = 3;\n}\nfunction f() {}", 3, "ReferenceError"},
        {"function Core() {\n  var o = {};\n  o.a + 1 = (\n    2);\n  return o;\n}", 3, "ReferenceError: Illegal assignment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        load(c.program);
        notified.clear();
        Value v;
        EXPECT_FALSE(host.run("Core", {}, v));
        EXPECT_EQ(host.error().number, JScriptHost::RuntimeError);
        EXPECT_EQ(host.error().line, c.line);
        EXPECT_EQ(host.error().source, "JScript runtime error");
        EXPECT_NE(host.error().description.find(c.description), std::string::npos) << host.error().description;
        EXPECT_EQ(notified.size(), 1u);
    }
    // The rest of the program is there and runs.
    load("var ran = 0;\nfunction Bad() { true = 1; }\nfunction Core() { return ++ran; }");
    EXPECT_EQ(runOk("Core"), Value::integer(1));
}

}  // namespace
}  // namespace gorvik::test
