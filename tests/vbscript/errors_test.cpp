// Errors: numbers, descriptions and 1-based lines of compile and run-time
// errors, On Error Resume Next and the Err object.
#include "vb_fixture.h"

namespace gorvik::testing {
namespace {

// One expected failure: the program text given to addCode, and the error number, 1-based line and
// exact description the host must then report.
struct ErrorCase {
    const char* program;
    int number;
    int line;
    const char* description;
};

// Gives gtest the program text to print for a parameter, so a failing instance shows the script it
// ran rather than the struct's bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.program; }

// Joins VbTest's host and notification counter with an ErrorCase parameter, so both suites below
// run the same test body.
class Errors : public VbTest, public ::testing::WithParamInterface<ErrorCase> {};

// addCode must fail and error() must hold exactly the expected number, line and description;
// notified staying 0 shows that the handler is not called here.
TEST_P(Errors, AddCodeReportsNumberLineAndDescription) {
    const ErrorCase& c = GetParam();
    EXPECT_FALSE(host.addCode(c.program));
    EXPECT_EQ(host.error().number, c.number);
    EXPECT_EQ(host.error().line, c.line);
    EXPECT_EQ(host.error().description, c.description);
    EXPECT_EQ(notified, 0) << "addCode raises no notification";
}

INSTANTIATE_TEST_SUITE_P(Runtime, Errors, ::testing::Values(
    ErrorCase{"x = 1\ny = x / 0", 11, 2, "Division by zero"},
    ErrorCase{"a = 1\n\nb = \"x\" * 2", 13, 3, "Type mismatch"},
    ErrorCase{"Dim a(2)\na(3) = 1", 9, 2, "Subscript out of range"},
    ErrorCase{"Dim a(2)\nx = a(1, 1)", 9, 2, "Subscript out of range"},
    ErrorCase{"Option Explicit\nDim a\na = b", 500, 3, "Variable is undefined"},
    ErrorCase{"Set x = 5", 424, 1, "Object required"},
    ErrorCase{"Sub S(a)\nEnd Sub\n\nS 1, 2", 450, 4, "Wrong number of arguments or invalid property assignment"},
    ErrorCase{"x = CInt(40000)", 6, 1, "Overflow"},
    ErrorCase{"x = CreateObject(\"Scripting.FileSystemObject\")", 429, 1, "ActiveX component can't create object"},
    ErrorCase{"Dim a(2)\nReDim a(3)", 10, 2, "This array is fixed or temporarily locked"},
    ErrorCase{"x = Null\ny = CLng(x)", 94, 2, "Invalid use of Null"},
    ErrorCase{"x = Sqr(-4)", 5, 1, "Invalid procedure call or argument"},
    ErrorCase{"nosuch 1, 2", 13, 1, "Type mismatch"},
    ErrorCase{"For Each v In 5\nNext", 451, 1, "Object not a collection"},
    ErrorCase{"Energy = 5", 450, 1, "Wrong number of arguments or invalid property assignment"},
    ErrorCase{"rba.NoSuchMember 1", 438, 1, "Object doesn't support this property or method"},
    ErrorCase{"Fire", 450, 1, "Wrong number of arguments or invalid property assignment"},
    ErrorCase{"Err.Raise 1000, \"me\", \"custom text\"", 1000, 1, "custom text"},
    ErrorCase{"Err.Raise 9", 9, 1, "Subscript out of range"},
    ErrorCase{"Function F(n)\n  F = 1 / n\nEnd Function\nx = F(0)", 11, 2, "Division by zero"}));

INSTANTIATE_TEST_SUITE_P(Compile, Errors, ::testing::Values(
    ErrorCase{"x = 1\nIf x Then\n y = 1\n", 1014, 4, "Expected 'End'"},
    ErrorCase{"x = (1 + 2", 1006, 1, "Expected ')'"},
    ErrorCase{"x = 1 +", 1002, 1, "Syntax error"},
    ErrorCase{"\nFor i = 1\nNext", 1013, 2, "Expected 'To'"},
    ErrorCase{"Sub A\nEnd Function", 1016, 2, "Expected 'Sub'"},
    ErrorCase{"x = \"abc", 1033, 1, "Unterminated string constant"},
    ErrorCase{"Do\nx = 1\n", 1019, 3, "Expected 'Loop'"},
    ErrorCase{"While x\n", 1018, 2, "Expected 'Wend'"},
    ErrorCase{"x = 1 2", 1025, 1, "Expected end of statement"},
    ErrorCase{"x = 1 # 2", 1032, 1, "Invalid character"},
    ErrorCase{"If x Then\nElse\nEnd Sub", 1012, 3, "Expected 'If'"},
    ErrorCase{"Dim 5", 1010, 1, "Expected identifier"},
    ErrorCase{"Select x", 1021, 1, "Expected 'Case'"},
    ErrorCase{"x = 1\nNext", 1024, 2, "Expected statement"},
    ErrorCase{"Exit Sub", 1039, 1, "Invalid 'exit' statement"},
    ErrorCase{"Dim a, a", 1041, 1, "Name redefined"},
    ErrorCase{"Const c = x", 1045, 1, "Expected literal constant"},
    ErrorCase{"With x\n", 1014, 2, "Expected 'End'"},
    ErrorCase{"Class C\n", 1014, 2, "Expected 'End'"},
    ErrorCase{"x = Me", 1037, 1, "Invalid use of 'Me' keyword"},
    ErrorCase{"x = &HFFFFFFFFF", 1031, 1, "Invalid number"}));

// A unit that fails to compile defines nothing, not even its valid Function, so Half is unknown
// until the same function is added alone; Half(4) then compares as a number, not an integer.
TEST_F(VbTest, FailedCompileAddsNothing) {
    EXPECT_FALSE(host.addCode("Function Half(n)\n Half = n / 2\nEnd Function\nx = (1"));
    Value v;
    EXPECT_FALSE(host.eval("Half(4)", v));
    EXPECT_TRUE(host.addCode("Function Half(n)\n Half = n / 2\nEnd Function"));
    ASSERT_TRUE(host.eval("Half(4)", v));
    EXPECT_EQ(v, Value::number(2));
}

TEST_F(VbTest, ResumeNextContinuesAndRecordsErr) {
    // Err used bare yields its Number, so the text reads "11 Division by zero 11".
    EXPECT_EQ(out("On Error Resume Next\nx = 1 / 0\nout = Err.Number & \" \" & Err.Description & \" \" & Err"), "11 Division by zero 11");
    EXPECT_EQ(out("On Error Resume Next\nx = 1 / 0\nErr.Clear\nout = Err.Number"), "0");
    // "213" is a, still 2 after the failed CInt, followed by Err.Number 13.
    EXPECT_EQ(out("On Error Resume Next\na = 1\nb = CInt(\"x\")\na = 2\nout = a & Err.Number"), "213");
    // An error in a callee without a handler stops the callee; the caller resumes.
    EXPECT_EQ(out("Sub Bad\n out = \"in\"\n x = 1 / 0\n out = \"not reached\"\nEnd Sub\nOn Error Resume Next\nBad\nout = out & Err.Number"), "in11");
    // A handler in the callee does not leak into the caller.
    EXPECT_EQ(out("Sub Careful\n On Error Resume Next\n x = 1 / 0\nEnd Sub\nCareful\nout = \"ok\""), "ok");
    EXPECT_EQ(out("Sub Careful\n On Error Resume Next\n x = 1 / 0\nEnd Sub\nCareful\ny = 1 / 0"), "ERR 11 line 6");
}

TEST_F(VbTest, OnErrorGoToZeroRestoresErrors) {
    EXPECT_EQ(out("On Error Resume Next\nx = 1 / 0\nOn Error GoTo 0\nout = Err.Number\ny = 1 / 0"), "ERR 11 line 5");
    Value v;
    ASSERT_TRUE(host.eval("out", v));
    EXPECT_EQ(v.toText(), "0");  // On Error GoTo 0 clears Err
}

TEST_F(VbTest, ErrRaiseAndProperties) {
    // Subtracting vbObjectError from Err.Number recovers the 5 that was raised.
    EXPECT_EQ(out("On Error Resume Next\nErr.Raise vbObjectError + 5, \"bot\", \"my error\"\n"
                  "out = (Err.Number - vbObjectError) & \":\" & Err.Description"), "5:my error");
    EXPECT_EQ(out("On Error Resume Next\nErr.Raise 6\nout = Err.Description"), "Overflow");
    // A source is given but no description, and 1001 has no text of its own, so Description
    // becomes "Unknown runtime error".
    EXPECT_EQ(out("On Error Resume Next\nErr.Raise 1001, \"radar\"\nout = Err.Source & \"|\" & Err.Description"), "radar|Unknown runtime error");
    EXPECT_EQ(out("On Error Resume Next\nx = 1 / 0\nout = Err.Source"), "Microsoft VBScript runtime error");
    // Err.Number can be assigned directly, and doing so raises nothing.
    EXPECT_EQ(out("Err.Number = 42\nout = Err.Number"), "42");
    EXPECT_EQ(out("Err.Raise 0"), "ERR 5 line 1");
}

TEST_F(VbTest, ErrorInsideExecuteAndEvalReportsTheStatementLine) {
    EXPECT_EQ(out("x = 1\nExecute \"y = 1 / 0\""), "ERR 11 line 2");
    EXPECT_EQ(out("x = 1\n\ny = Eval(\"1 +\")"), "ERR 1002 line 3");
}

}  // namespace
}  // namespace gorvik::testing
