// Programs written to escape the time budget or bring the process down: each
// call must end within its budget with an error, and the host must stay
// usable (or at least harmless) afterwards.
#include "jscript/host_fixture.h"

namespace gorvik::test {
namespace {

class HostileTest : public JScriptHostTest {
protected:
    void SetUp() override {
        JScriptHostTest::SetUp();
        host.setTimeout(200);
    }
};

// Turning a routine's result or its thrown value into a game value runs
// program code (toString, valueOf): that code is timed with the call.
TEST_F(HostileTest, ConversionsOfResultsAndThrownValuesAreTimed) {
    const char* const programs[] = {
        "function Core() { return { toString: function () { for (;;) {} } }; }",
        "function Core() { throw { toString: function () { for (;;) {} } }; }",
        "function Core() { return { valueOf: function () { for (;;) {} }, toString: null }; }",
        "function Core() { var e = new Error('x'); e.toString = function () { for (;;) {} }; throw e; }",
        "function Core() { var e = new Error('x');\n"
        "  Object.defineProperty(e, 'name', { get: function () { for (;;) {} } }); throw e; }",
        "function Core() { var e = new Error('x');\n"
        "  Object.defineProperty(e, 'lineNumber', { get: function () { for (;;) {} } }); throw e; }",
    };
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        load(program);
        Value v;
        EXPECT_FALSE(host.run("Core", {}, v));
        EXPECT_EQ(host.error().number, JScriptHost::Timeout);
    }
    const char* const expressions[] = {
        "({ toString: function () { for (;;) {} } })",
        "(function () { throw { toString: function () { for (;;) {} } }; })()",
    };
    for (const char* expr : expressions) {
        SCOPED_TRACE(expr);
        Value v;
        EXPECT_FALSE(host.eval(expr, v));
        EXPECT_EQ(host.error().number, JScriptHost::Timeout);
    }
    EXPECT_EQ(evalOk("1 + 1"), Value::integer(2));
}

// Every level catches the stack overflow of the level below and recurses
// again: without care this takes 2^depth calls.
TEST_F(HostileTest, RecursionThatCatchesItsOwnOverflowTimesOut) {
    load("function f() { try { f(); } catch (e) { f(); } }\nfunction Core() { f(); }\n"
         "function Init() { return 3; }");
    Value v;
    EXPECT_FALSE(host.run("Core", {}, v));
    EXPECT_EQ(host.error().number, JScriptHost::Timeout);
    EXPECT_EQ(runOk("Init"), Value::integer(3));
}

}  // namespace
}  // namespace gorvik::test
