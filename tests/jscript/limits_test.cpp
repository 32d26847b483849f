// The work of one call into a built-in is bounded before it starts: no
// string past the robot's cap is read or made, searches take linear time,
// JSON text is not parsed past a depth. The cap here is small (a robot of
// 8 MB may hold strings of 1 M characters) so that each case is quick while
// the fault it guards against would still show.

#include "jscript/host_fixture.h"

namespace gorvik::test {
namespace {

constexpr int64_t memory = int64_t(8) << 20;

class LimitsTest : public JScriptHostTest {
protected:
    void SetUp() override {
        JScriptHostTest::SetUp();
        host.setTimeout(5000);
        host.setMemoryLimit(memory);
        // `rope` is 2 M characters made by doubling: cheap to make, and only
        // read in one piece by what flattens it.
        load("var rope = 'x'; for (var i = 0; i < 21; i++) rope = rope + rope;\n"
             "var wide = '\\u0100'; for (var i = 0; i < 21; i++) wide = wide + wide;\n");
    }

    // `expr` fails with the string cap's RangeError, which the program can
    // catch, and the program plays on.
    void refused(const std::string& expr, bool caught = true) {
        SCOPED_TRACE(expr);
        notified.clear();
        Value v;
        EXPECT_FALSE(host.eval(expr, v));
        EXPECT_EQ(host.error().number, JScriptHost::RuntimeError);
        EXPECT_EQ(host.error().description.rfind("RangeError: String too long", 0), 0u) << host.error().description;
        EXPECT_EQ(notified.size(), 1u);
        if (caught) {
            EXPECT_EQ(evalOk("(function () { try { " + expr + "; return 'ran'; } catch (e) { return e.name; } })()"),
                      Value::text("RangeError"));
        }
        EXPECT_EQ(evalOk("rope.length"), Value::integer(1 << 21));
    }
};

TEST_F(LimitsTest, NoBuiltInReadsOrMakesAStringPastTheCap) {
    const char* const cases[] = {
        // Results past the cap, worked out from the arguments.
        "'x'.repeat(2e6)",
        "'ab'.repeat(600000)",
        "'ab'.padStart(3e6)",
        "'ab'.padEnd(3e6, 'xy')",
        "'x'.repeat(1100).replaceAll('x', 'x'.repeat(1100))",
        "'x'.repeat(1100).replace(/x/g, 'y'.repeat(1100))",
        "'x'.repeat(600000).replace(/x/g, '$&$&')",
        "'x'.repeat(1000).replace(/x/g, function () { return 'y'.repeat(2000); })",
        "'x'.repeat(1000).replaceAll('x', function () { return 'y'.repeat(2000); })",
        "'x'.repeat(5).replace('x', function () { return rope; })",
        "'x'.repeat(600000).concat('y'.repeat(600000))",
        "new Array(2e6).join()",
        "new Array(1000).fill('x'.repeat(2000)).join('')",
        "[rope].join()",
        // Long strings read by built-ins.
        "rope.indexOf('y')",
        "rope.lastIndexOf('y')",
        "rope.includes('yyyyyyyyyyyyyyyyyy')",
        "'x'.indexOf(rope)",
        "rope.split('')",
        "rope.normalize()",
        "wide.normalize('NFD')",
        "rope.toUpperCase()",
        "wide.toLowerCase()",
        "rope.localeCompare('x')",
        "'x'.localeCompare(rope)",
        "rope.replaceAll('x', 'y')",
        "rope.match(/y/)",
        "rope.search(/y/)",
        "rope.trim()",
        "rope.charCodeAt(5)",
        "rope.startsWith('x')",
        "/y/.test(rope)",
        "/y/.exec(rope)",
        "/y/[Symbol.replace](rope, 'z')",
        "JSON.parse(rope)",
        "parseInt(rope)",
        "escape(rope)",
        "encodeURIComponent(wide)",
        "String.prototype.toUpperCase.call({ toString: function () { return rope; } })",
        "'x'.indexOf({ toString: function () { return rope; } })",
        // Handed to the game.
        "echo(rope)",
        "name = rope",
        "rba.echo({ toString: function () { return rope; } })",
        "MsgBox(rope)",
    };
    for (const char* expr : cases) refused(expr);
    // A result past the cap: the call fails, nothing reads the string.
    for (const char* expr : {"rope", "[1, rope]", "[[wide]]"}) refused(expr, false);
    EXPECT_EQ(rba.name, Value::text("Rover"));
}

// Within the cap the guarded built-ins give what the language says.
TEST_F(LimitsTest, WithinTheCapBuiltInsWorkAsBefore) {
    struct Case {
        const char* expr;
        Value want;
    };
    const Case cases[] = {
        {"'ab'.repeat(3)", Value::text("ababab")},
        {"'ab'.repeat(0) + 'ab'.repeat('2')", Value::text("abab")},
        {"'5'.padStart(3, '0') + '5'.padEnd(2)", Value::text("0055 ")},
        {"'a-b-c'.replace('-', '+') + 'a-b-c'.replaceAll('-', '$&$&')", Value::text("a+b-ca--b--c")},
        {"'abc'.replace(/b/, function (m, at) { return m.toUpperCase() + at; })", Value::text("aB1c")},
        {"'aaa'.replace(/a/g, '$`.')", Value::text(".a.aa.")},
        {"'x'.concat(1, null, undefined)", Value::text("x1nullundefined")},
        {"[1, 'two', null, 3.5].join('|') + [].join()", Value::text("1|two||3.5")},
        {"'a,b,,c'.split(',').length + 'abc'.split(undefined).length", Value::integer(5)},
        {"'x'.repeat(1048576).length", Value::integer(1 << 20)},
        {"JSON.stringify(JSON.parse('{\"a\": [1, {\"b\": \"[[[\"}]}'))", Value::text("{\"a\":[1,{\"b\":\"[[[\"}]}")},
        {"'Stra\\u00dfe'.toUpperCase()", Value::text("STRASSE")},
        {"/b(c)/.exec('abcd')[1] + /x/.test('y') + 'abcb'.search(/c/)", Value::text("cfalse2")},
        {"parseInt('42px') + parseFloat('1.5')", Value::number(43.5)},
        {"'abc'.includes('') && 'abc'.startsWith('ab') && !'abc'.endsWith('b')", Value::boolean(true)},
        {"String.prototype.indexOf.call(12345, 34)", Value::integer(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(evalOk(c.expr), c.want);
    }
    Value v;
    EXPECT_FALSE(host.eval("String.prototype.repeat.call(null, 2)", v));
    EXPECT_NE(host.error().description.find("TypeError"), std::string::npos) << host.error().description;
    EXPECT_FALSE(host.eval("'abc'.includes(/b/)", v));
    EXPECT_NE(host.error().description.find("TypeError"), std::string::npos) << host.error().description;
    EXPECT_FALSE(host.eval("'ab'.repeat(-1)", v));
    EXPECT_NE(host.error().description.find("RangeError"), std::string::npos) << host.error().description;
}

// Searches for long patterns run in linear time, and find what the
// language's definition finds (checked against a plain scan in the program).
TEST_F(LimitsTest, SearchesForLongPatternsAreLinearAndExact) {
    // The time-out is the check: a quadratic search of this near-match
    // (400 K x 400 K steps) runs for seconds in one call. The case is about
    // time, not memory: under the address sanitizer the strings' charge can
    // pass the usual cap, so it gets room.
    host.setTimeout(1000);
    host.setMemoryLimit(int64_t(2) << 30);
    load("var text = 'a'.repeat(800000), near = 'a'.repeat(400000) + 'b';\n"
         "function Core() { return [text.indexOf(near), text.lastIndexOf(near), text.includes(near),\n"
         "  (text + 'b').indexOf(near), (text + 'b').lastIndexOf(near)].join(); }");
    EXPECT_EQ(runOk("Core"), Value::text("-1,-1,false,400000,400000"));
    host.setTimeout(20000);
    load("function scan(s, p, from, last) {\n"
         "  var found = -1;\n"
         "  for (var i = 0; i + p.length <= s.length; i++)\n"
         "    if (s.substr(i, p.length) === p && (last ? i <= from : i >= from)) { found = i; if (!last) break; }\n"
         "  return found;\n"
         "}\n"
         "function Core() {\n"
         "  var texts = ['abababababcabababababababab', 'aaaaaaaaaaaaaaaaaaab', '\\u0100\\u0101\\u0100\\u0101\\u0100\\u0101'.repeat(4),\n"
         "               'xyzxyzxyzxyzxyzxyzxyz', ''];\n"
         "  var bad = [];\n"
         "  texts.forEach(function (s) {\n"
         "    for (var a = 0; a < s.length; a++) for (var b = a + 9; b <= s.length; b++) {\n"
         "      var p = s.substring(a, b), q = p + 'q';\n"
         "      [p, q].forEach(function (pat) {\n"
         "        for (var from = -2; from <= s.length + 2; from++) {\n"
         "          var f = Math.min(Math.max(from, 0), s.length);\n"
         "          if (s.indexOf(pat, from) !== scan(s, pat, f, false)) bad.push('indexOf ' + s + ' ' + pat + ' ' + from);\n"
         "          if (s.lastIndexOf(pat, from) !== scan(s, pat, f, true)) bad.push('lastIndexOf ' + s + ' ' + pat + ' ' + from);\n"
         "          if (s.includes(pat, from) !== (scan(s, pat, f, false) >= 0)) bad.push('includes ' + s + ' ' + pat);\n"
         "        }\n"
         "        if (s.lastIndexOf(pat) !== scan(s, pat, s.length, true)) bad.push('lastIndexOf ' + s + ' ' + pat);\n"
         "        if (s.lastIndexOf(pat, NaN) !== scan(s, pat, s.length, true)) bad.push('NaN ' + s + ' ' + pat);\n"
         "      });\n"
         "    }\n"
         "  });\n"
         "  return bad.slice(0, 5).join('; ');\n"
         "}\n");
    EXPECT_EQ(runOk("Core"), Value::text(""));
}

TEST_F(LimitsTest, JsonNestedTooDeeplyIsRefusedBeforeParsing) {
    struct Case {
        std::string expr;
        bool ok;
    };
    const std::string depth = std::to_string(JScriptHost::maxJsonDepth);
    const Case cases[] = {
        {"JSON.parse('['.repeat(" + depth + ") + ']'.repeat(" + depth + ")).length", true},
        {"JSON.parse('{\"a\":'.repeat(" + depth + " - 1) + '[]' + '}'.repeat(" + depth + " - 1)) !== null", true},
        {"JSON.parse('\"' + '['.repeat(100000) + '\"').length", true},
        {"JSON.parse('['.repeat(" + depth + " + 1) + ']'.repeat(" + depth + " + 1))", false},
        {"JSON.parse('{\"a\":'.repeat(" + depth + ") + '[]' + '}'.repeat(" + depth + "))", false},
        // Nested 1 M deep: the engine would take seconds and hundreds of
        // megabytes in one call before finding the text unfinished.
        {"JSON.parse('['.repeat(1000000))", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        Value v;
        EXPECT_EQ(host.eval(c.expr, v), c.ok) << host.error().description;
        if (!c.ok) {
            EXPECT_EQ(host.error().description.rfind("RangeError: JSON text nested too deeply", 0), 0u);
        }
    }
}

// A robot that answers another's call with a string past its cap is the
// one that fails: the long string never reaches the caller.
TEST_F(LimitsTest, AnAnswerPastTheCapFailsTheAnswererNotTheAsker) {
    JScriptHost answerer;
    TestObject other;
    answerer.setMemoryLimit(memory);
    answerer.addObject("rba", &other, true);
    ASSERT_TRUE(answerer.addCode("function HandleRequest() { var s = 'x'; for (var i = 0; i < 29; i++) s = s + s; return s; }\n"
                                 "function Init() { return 5; }"));
    int answererErrors = 0;
    answerer.setErrorHandler([&] { ++answererErrors; });
    rba.hook = [&](std::span<const Value>) {
        Value answer;
        if (!answerer.run("HandleRequest", {}, answer)) return Value();
        return answer;
    };
    load("function Core() { var a = hook(); return typeof a; }");
    EXPECT_EQ(runOk("Core"), Value::text("undefined"));
    EXPECT_EQ(answererErrors, 1);
    EXPECT_EQ(answerer.error().number, JScriptHost::RuntimeError);
    EXPECT_EQ(answerer.error().description.rfind("RangeError: String too long", 0), 0u) << answerer.error().description;
    // Both keep their programs.
    Value v;
    EXPECT_TRUE(answerer.run("Init", {}, v));
    EXPECT_EQ(v, Value::integer(5));
    EXPECT_EQ(runOk("Core"), Value::text("undefined"));
}

}  // namespace
}  // namespace gorvik::test
