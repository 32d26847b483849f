// Errors of loading and running a program: what error() says and when the
// game is notified.
#include "jscript/host_fixture.h"

namespace gorvik::test {
namespace {

using ErrorsTest = JScriptHostTest;

TEST_F(ErrorsTest, AddCodeReportsErrorsWithLineWithoutNotification) {
    struct Case { const char* program; int number; int line; const char* description; };
    const Case cases[] = {
        {"var a = 1;\nvar b = (;\n", JScriptHost::SyntaxError, 2, "SyntaxError: "},
        {"var a = 1;\nx = ;\n", JScriptHost::SyntaxError, 2, "SyntaxError: Expected an expression"},
        // A missing } is found at the end of the text: said so, on the last
        // line that holds anything, not as "Expected token `;'" past the end.
        {"function Core() {\n  return 1;\n", JScriptHost::SyntaxError, 2, "SyntaxError: Unexpected end of file"},
        {"function Core() {\n  if (x) {\n    y();\n}\n\n// the end\n\n", JScriptHost::SyntaxError, 6,
         "SyntaxError: Unexpected end of file"},
        {"var a = [1, 2", JScriptHost::SyntaxError, 1, "SyntaxError: Unexpected end of file"},
        {"var s = 'abc;\nvar t = 1;", JScriptHost::SyntaxError, 1, "SyntaxError: Unterminated string literal"},
        {"var a = 1;\nvar b = (1 + 2;\nvar c = 3;", JScriptHost::SyntaxError, 2, "SyntaxError: missing ) in parenthetical"},
        // Errors thrown while running are run-time errors, SyntaxErrors too.
        {"var a = 1;\nJSON.parse('{bad');", JScriptHost::RuntimeError, 2, "SyntaxError: JSON.parse"},
        {"\nthrow new SyntaxError('made up');", JScriptHost::RuntimeError, 2, "SyntaxError: made up"},
        {"\n\n\nvar x = nosuch + 1;", JScriptHost::RuntimeError, 4, "ReferenceError: nosuch is not defined"},
        {"var o = null;\no.x = 1;", JScriptHost::RuntimeError, 2, "TypeError: "},
        {"function f() {\n  throw new Error('bad robot');\n}\nf();", JScriptHost::RuntimeError, 2, "Error: bad robot"},
        {"var n = 1;\nthrow 'plain';", JScriptHost::RuntimeError, 2, "Uncaught exception: plain"},
        {"energy = 5;", JScriptHost::RuntimeError, 1, "energy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        host.reset();
        host.addObject("rba", &rba, true);
        EXPECT_FALSE(host.addCode(c.program));
        EXPECT_EQ(host.error().number, c.number);
        EXPECT_EQ(host.error().line, c.line);
        EXPECT_NE(host.error().description.find(c.description), std::string::npos) << host.error().description;
    }
    EXPECT_TRUE(notified.empty());
}

TEST_F(ErrorsTest, MissingRoutineFailsWithoutNotification) {
    load("var Core = 5;\nfunction Init() {}");
    for (const char* name : {"Dead", "Core", "init"}) {
        SCOPED_TRACE(name);
        Value v;
        EXPECT_FALSE(host.run(name, {}, v));
        EXPECT_EQ(host.error().number, JScriptHost::NotFound);
        EXPECT_NE(host.error().description.find(name), std::string::npos);
    }
    EXPECT_TRUE(notified.empty());
    runOk("Init");
    EXPECT_FALSE(host.error().any());
}

TEST_F(ErrorsTest, ThrowingRoutineNotifiesWithLineAndDescription) {
    load("function Core() {\n"
         "  var t = energy;\n"
         "  return t.foo.bar;\n"
         "}\n"
         "function Init() {\n  throw 'no init';\n}\n");
    Value v;
    EXPECT_FALSE(host.run("Core", {}, v));
    ASSERT_EQ(notified.size(), 1u);
    EXPECT_EQ(notified[0].number, JScriptHost::RuntimeError);
    EXPECT_EQ(notified[0].line, 3);
    EXPECT_NE(notified[0].description.find("TypeError"), std::string::npos) << notified[0].description;
    EXPECT_EQ(host.error().line, 3);

    EXPECT_FALSE(host.run("Init", {}, v));
    ASSERT_EQ(notified.size(), 2u);
    EXPECT_EQ(notified[1].description, "Uncaught exception: no init");

    // The host stays usable and a good call clears the error.
    rba.energy = Value::integer(9);
    ASSERT_TRUE(host.executeStatement("function Core() { return energy; }"));
    EXPECT_EQ(runOk("Core"), Value::integer(9));
    EXPECT_FALSE(host.error().any());
}

TEST_F(ErrorsTest, ErrorInAMemberIsReportedAtTheCallingLine) {
    load("function Core() {\n  desiredspeed = 1;\n  refused = 2;\n}");
    Value v;
    EXPECT_FALSE(host.run("Core", {}, v));
    EXPECT_EQ(host.error().line, 3);
    EXPECT_NE(host.error().description.find("refused"), std::string::npos);
    EXPECT_EQ(notified.size(), 1u);
}

TEST_F(ErrorsTest, StatementAndExpressionErrorsNotify) {
    Value v;
    EXPECT_FALSE(host.executeStatement("x = ;"));
    EXPECT_EQ(host.error().number, JScriptHost::SyntaxError);
    EXPECT_FALSE(host.eval("\nnosuch", v));
    EXPECT_EQ(host.error().number, JScriptHost::RuntimeError);
    EXPECT_EQ(host.error().line, 2);
    ASSERT_EQ(notified.size(), 2u);
    EXPECT_EQ(notified[0].number, JScriptHost::SyntaxError);
}

}  // namespace
}  // namespace gorvik::test

namespace gorvik::test {
namespace {

// Checking a program compiles it and runs none of it.
TEST_F(ErrorsTest, CheckCompilesWithoutRunning) {
    EXPECT_TRUE(host.check("fire(1, 2);\nvar ran = 1;\nfunction Core() {}"));
    EXPECT_TRUE(rba.fired.empty());
    EXPECT_EQ(evalOk("typeof ran + typeof Core"), Value::text("undefinedundefined"));
    EXPECT_FALSE(host.check("var a = 1;\nvar b = (;\n"));
    EXPECT_EQ(host.error().number, JScriptHost::SyntaxError);
    EXPECT_EQ(host.error().line, 2);
    // What only fails when it runs passes the check.
    EXPECT_TRUE(host.check("nosuch();\ntrue = 1;"));
    EXPECT_TRUE(notified.empty());
}

// The first error of a text that does not compile, with its line and the
// column (1-based, in characters of the text as the host got it) where the
// engine found it.
TEST_F(ErrorsTest, CheckGivesLineAndColumnOfTheFirstError) {
    struct Case { const char* program; int line, column; const char* description; };
    const Case cases[] = {
        {"var a = 1;\nvar b = (;\n", 2, 10, "SyntaxError: Expected an expression"},
        {"x = ;", 1, 5, "SyntaxError: Expected an expression"},
        {"var s = 'caf\xe9'; x = ;\nvar u = 1;", 1, 21, "SyntaxError: Expected an expression"},
        {"var s = 'abc;\nvar t = 1;", 1, 14, "SyntaxError: Unterminated string literal"},
        // The end of the text: just after its last character.
        {"function Core() {\n  return 1;\n\n", 2, 12, "SyntaxError: Unexpected end of file"},
        {"var a = [1, 2", 1, 14, "SyntaxError: Unexpected end of file"},
        // A target the language forbids is reported when it runs: the error
        // after it is counted in the text as written.
        {"1 = x; var b = (;", 1, 17, "SyntaxError: Expected an expression"},
        {"f() = 1; g()++; var b = (;", 1, 26, "SyntaxError: Expected an expression"},
        {"\n\n\tvar var = 3;", 3, 6, "SyntaxError: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_FALSE(host.check(c.program));
        EXPECT_EQ(host.error().number, JScriptHost::SyntaxError);
        EXPECT_EQ(host.error().line, c.line);
        EXPECT_EQ(host.error().column, c.column);
        EXPECT_EQ(host.error().description.rfind(c.description, 0), 0u) << host.error().description;
        // Loading the same text says the same.
        host.reset();
        host.addObject("rba", &rba, true);
        EXPECT_FALSE(host.addCode(c.program));
        EXPECT_EQ(host.error().line, c.line);
        EXPECT_EQ(host.error().column, c.column);
    }
    EXPECT_TRUE(notified.empty());
}

// Errors while running carry the column where the engine knows it.
TEST_F(ErrorsTest, RunTimeErrorsHaveAColumn) {
    // The engine places an error at the start of the expression it ran.
    load("function Core() {\n  var t = 1;\n  return t + nosuch;\n}\n"
         "function Init() {\n    throw new Error('x');\n}\n"
         "function Dead() {\n  var n = 1;\n      throw 'plain';\n}\n");
    struct Case { const char* routine; int line, column; };
    for (const Case& c : {Case{"Core", 3, 3}, Case{"Init", 6, 11}, Case{"Dead", 10, 7}}) {
        SCOPED_TRACE(c.routine);
        Value v;
        EXPECT_FALSE(host.run(c.routine, {}, v));
        EXPECT_EQ(host.error().line, c.line);
        EXPECT_EQ(host.error().column, c.column);
    }
}

}  // namespace
}  // namespace gorvik::test
