// State across calls, reset, and calls that nest: a program's method calling
// back into its own host or into another robot's host.
#include <functional>

#include "jscript/host_fixture.h"

namespace gorvik::test {
namespace {

using CallsTest = JScriptHostTest;

TEST_F(CallsTest, GlobalsSurviveBetweenCalls) {
    load("var turns = 0;\nfunction Core() { turns++; return turns; }\n"
         "function HandleRequest(slot, param) { return slot * 100 + param + turns; }");
    runOk("Core");
    runOk("Core");
    EXPECT_TRUE(host.executeStatement("turns += 10"));
    EXPECT_EQ(runOk("Core"), Value::integer(13));
    EXPECT_EQ(runOk("HandleRequest", {Value::integer(2), Value::number(0.5)}), Value::number(213.5));
    EXPECT_EQ(evalOk("turns"), Value::integer(13));
}

TEST_F(CallsTest, RedefinedRoutineIsCalledAfterwards) {
    load("function Core() { return 1; }");
    EXPECT_EQ(runOk("Core"), Value::integer(1));  // resolved and kept
    ASSERT_TRUE(host.executeStatement("function Core() { return 2; }"));
    EXPECT_EQ(runOk("Core"), Value::integer(2));
    ASSERT_TRUE(host.addCode("Core = function () { return 3; };"));
    EXPECT_EQ(runOk("Core"), Value::integer(3));
    Value v;
    ASSERT_TRUE(host.eval("Core = 0", v));
    EXPECT_FALSE(host.run("Core", {}, v));
    EXPECT_EQ(host.error().number, JScriptHost::NotFound);
    // A routine missing at first use is found once defined.
    EXPECT_FALSE(host.run("Dead", {}, v));
    ASSERT_TRUE(host.executeStatement("function Dead() { return 'gone'; }"));
    EXPECT_EQ(runOk("Dead"), Value::text("gone"));
}

// A program may switch its routines from inside a routine, with no new code
// added: the next call by name reaches what the name holds then.
TEST_F(CallsTest, RoutineReplacedByTheProgramItselfIsCalledAfterwards) {
    load("function Core() { return 'first'; }\n"
         "function Init() {\n"
         "  Core = function () { return 'second'; };\n"
         "  HandleRequest = function (slot, param) { return param + 1; };\n"
         "}\n"
         "function Dead() { Core = undefined; }");
    Value v;
    EXPECT_EQ(runOk("Core"), Value::text("first"));
    EXPECT_FALSE(host.run("HandleRequest", std::vector<Value>{Value::integer(0), Value::integer(1)}, v));
    EXPECT_EQ(host.error().number, JScriptHost::NotFound);
    runOk("Init");
    EXPECT_EQ(runOk("Core"), Value::text("second"));
    EXPECT_EQ(runOk("HandleRequest", {Value::integer(0), Value::integer(1)}), Value::integer(2));
    runOk("Dead");
    EXPECT_FALSE(host.run("Core", {}, v));
    EXPECT_EQ(host.error().number, JScriptHost::NotFound);
    EXPECT_TRUE(notified.empty());
}

TEST_F(CallsTest, ResetDiscardsCodeGlobalsAndObjects) {
    load("var kept = 7;\nfunction Core() { return kept; }");
    host.reset();
    Value v;
    EXPECT_FALSE(host.run("Core", {}, v));
    EXPECT_EQ(host.error().number, JScriptHost::NotFound);
    EXPECT_EQ(evalOk("typeof kept + typeof energy + typeof rba"), Value::text("undefinedundefinedundefined"));
    // The built-in functions come back with the new engine.
    EXPECT_EQ(evalOk("typeof MsgBox"), Value::text("function"));
    TestObject other;
    other.energy = Value::integer(12);
    host.addObject("rba", &other, true);
    EXPECT_EQ(evalOk("energy"), Value::integer(12));
}

TEST_F(CallsTest, MethodMayExecuteCodeInItsOwnHost) {
    load("var x = 0;\n"
         "function Core() { var before = x; hook('x = 41; y = before_ok'); return before + x + y; }\n"
         "var before_ok = 1000;");
    rba.hook = [this](std::span<const Value> args) {
        EXPECT_TRUE(host.executeStatement(args[0].s)) << host.error().description;
        Value v;
        EXPECT_TRUE(host.eval("x + 1", v));
        return v;
    };
    EXPECT_EQ(runOk("Core"), Value::integer(1041));
    EXPECT_EQ(evalOk("hook('x = 2')"), Value::integer(3));
    EXPECT_TRUE(notified.empty());
}

TEST_F(CallsTest, ErrorOfNestedStatementNotifiesAndTheCallerGoesOn) {
    load("function Core() { var ok = hook('x = ;'); return ok ? 'yes' : 'no'; }");
    rba.hook = [this](std::span<const Value> args) { return Value::boolean(host.executeStatement(args[0].s)); };
    EXPECT_EQ(runOk("Core"), Value::text("no"));
    ASSERT_EQ(notified.size(), 1u);
    EXPECT_EQ(notified[0].number, JScriptHost::SyntaxError);
}

TEST_F(CallsTest, MethodMayCallIntoAnotherHost) {
    JScriptHost second;
    TestObject secondRba;
    second.addObject("rba", &secondRba, true);
    ASSERT_TRUE(second.addCode("var asked = 0;\n"
                               "function HandleRequest(slot, param) { asked++; return 'slot ' + slot + ' ' + param + ' ' + energy; }"));
    secondRba.energy = Value::integer(33);
    rba.hook = [&](std::span<const Value> args) {
        Value reply;
        EXPECT_TRUE(second.run("HandleRequest", args, reply)) << second.error().description;
        return reply;
    };
    load("function Core() { return hook(4, 'go') + ' / ' + energy; }");
    EXPECT_EQ(runOk("Core"), Value::text("slot 4 go 33 / 100"));
    Value asked;
    ASSERT_TRUE(second.eval("asked", asked));
    EXPECT_EQ(asked, Value::integer(1));
}

TEST_F(CallsTest, ResetDuringACallIsIgnored) {
    load("var alive = 'yes';\nfunction Core() { hook(); return alive + energy; }");
    rba.hook = [this](std::span<const Value>) { host.reset(); return Value(); };
    EXPECT_EQ(runOk("Core"), Value::text("yes100"));
}

// A host that has run nothing keeps its engine through a reset (loading makes
// a host and resets it at once); anything added or run before the reset must
// still be gone after it, and the error with it.
TEST(JScriptReset, WhateverRanBeforeAResetIsGoneAfterIt) {
    struct Case {
        const char* what;
        std::function<void(JScriptHost&, TestObject&)> step;
        const char* gone;  // an expression that is "undefined" once reset
    };
    const Case cases[] = {
        {"code", [](JScriptHost& h, TestObject&) { h.addCode("var a = 1;"); }, "typeof a"},
        {"bad code", [](JScriptHost& h, TestObject&) { h.addCode("var b = 1; )"); }, "typeof b"},
        {"eval", [](JScriptHost& h, TestObject&) { Value v; h.eval("c = 2", v); }, "typeof c"},
        {"statement", [](JScriptHost& h, TestObject&) { h.executeStatement("d = 3"); }, "typeof d"},
        {"object", [](JScriptHost& h, TestObject& o) { h.addObject("rba", &o, true); }, "typeof rba + typeof energy"},
        {"prototype", [](JScriptHost& h, TestObject&) { h.addCode("Object.prototype.e = 4;"); }, "typeof ({}).e"},
    };
    for (const Case& c : cases) {
        JScriptHost host;
        TestObject rba;
        host.reset();  // the fresh host of a load
        c.step(host, rba);
        host.reset();
        EXPECT_FALSE(host.error().any()) << c.what;
        Value v;
        ASSERT_TRUE(host.eval(c.gone, v)) << c.what;
        const std::string expected = std::string(c.gone).find('+') != std::string::npos ? "undefinedundefined" : "undefined";
        EXPECT_EQ(v, Value::text(expected)) << c.what;
        EXPECT_EQ(host.eval("typeof MsgBox", v) ? v : Value(), Value::text("function")) << c.what;
    }
    // A failed run of a missing routine leaves a host whose reset clears the error.
    JScriptHost host;
    Value v;
    EXPECT_FALSE(host.run("Core", {}, v));
    EXPECT_TRUE(host.error().any());
    host.reset();
    EXPECT_FALSE(host.error().any());
    ASSERT_TRUE(host.addCode("function Core() { return 5; }"));
    ASSERT_TRUE(host.run("Core", {}, v));
    EXPECT_EQ(v, Value::integer(5));
}

}  // namespace
}  // namespace gorvik::test
