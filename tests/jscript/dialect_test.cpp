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
        {"try { null.x; } catch (e) { e.description == e.message && e.description != '' }", Value::boolean(true)},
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
