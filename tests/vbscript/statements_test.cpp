// Statements and declarations: each program leaves its result in `out`.
#include "vb_fixture.h"

namespace gorvik::testing {
namespace {

// One program: name labels the test, text runs through out(), and expected is what out() returns,
// with an error given as "ERR n line k".
struct Program {
    const char* name;
    const char* text;
    const char* expected;
};

// Labels a failing case by its name in GoogleTest output.
void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

// Parameterised over Program rows; each INSTANTIATE below adds one named group of tests.
class Statements : public VbTest, public ::testing::WithParamInterface<Program> {};

// The program text is streamed on failure so the failing source is shown.
TEST_P(Statements, Run) { EXPECT_EQ(out(GetParam().text), GetParam().expected) << GetParam().text; }

// Lexical rules: ' and Rem comments, including Rem after a colon, _ line continuation, colon
// separators, names that ignore case, bracketed names containing spaces, and CRLF line ends.
INSTANTIATE_TEST_SUITE_P(Lexical, Statements, ::testing::Values(
    Program{"comments", "out = 1 ' a comment\nRem another\nout = out + 1 : Rem after colon", "2"},
    Program{"continuation", "out = 1 + _\n   2 + _\n   3", "6"},
    Program{"colons", "a = 1 : b = 2 : out = a + b", "3"},
    Program{"case_insensitive", "DIM Abc\nabc = 5\nOUT = aBc * 2", "10"},
    Program{"bracketed", "[my var] = 4\nout = [my var] + 1", "5"},
    Program{"crlf", "a = 1\r\nout = a + 1\r\n", "2"}));

// A single-line If takes every colon-separated statement up to Else as its Then part, so
// single_line gives ab and single_line_else gives cd. A Null condition takes the Else branch.
INSTANTIATE_TEST_SUITE_P(Conditionals, Statements, ::testing::Values(
    Program{"block_if", "x = 5\nIf x > 3 Then\n out = \"big\"\nElseIf x > 1 Then\n out = \"mid\"\nElse\n out = \"small\"\nEnd If", "big"},
    Program{"elseif", "x = 2\nIf x > 3 Then\n out = \"big\"\nElseIf x > 1 Then\n out = \"mid\"\nElse\n out = \"small\"\nEnd If", "mid"},
    Program{"else", "x = 0\nIf x > 3 Then\n out = \"big\"\nElse\n out = \"small\"\nEnd If", "small"},
    Program{"single_line", "x = 1\nIf x = 1 Then out = \"a\" : out = out & \"b\" Else out = \"c\"", "ab"},
    Program{"single_line_else", "x = 2\nIf x = 1 Then out = \"a\" Else out = \"c\" : out = out & \"d\"", "cd"},
    Program{"null_condition_is_false", "If Null Then out = 1 Else out = 2", "2"},
    Program{"nested_if", "a = 1 : b = 2\nIf a = 1 Then\n If b = 3 Then\n  out = 1\n Else\n  out = 2\n End If\nEnd If", "2"},
    Program{"select_list", "x = 3\nSelect Case x\nCase 1, 2\n out = \"low\"\nCase 3, 4\n out = \"mid\"\nCase Else\n out = \"high\"\nEnd Select", "mid"},
    Program{"select_range", "x = 7\nSelect Case x\nCase 1 To 5\n out = \"a\"\nCase 6 To 10\n out = \"b\"\nEnd Select", "b"},
    Program{"select_is", "x = 50\nSelect Case x\nCase Is < 10\n out = \"a\"\nCase Is >= 40\n out = \"b\"\nEnd Select", "b"},
    Program{"select_else", "x = 99\nSelect Case x\nCase 1\n out = \"a\"\nCase Else\n out = \"z\"\nEnd Select", "z"},
    Program{"select_string", "x = \"fire\"\nSelect Case x\nCase \"move\": out = 1\nCase \"fire\": out = 2\nEnd Select", "2"},
    Program{"select_no_match", "out = \"none\"\nSelect Case 5\nCase 1\n out = \"a\"\nEnd Select", "none"}));

// Step 0.25 from 0 to 1 runs five times (0, .25, .5, .75, 1), and Step -3 from 10 visits 10, 7, 4
// and 1. After the loop the counter holds the first value past the end, 4 for 1 To 3. Assigning
// "8" to the counter at i = 2 makes the next pass 9. For Each walks a copy, so setting a(1) = 10
// inside the loop still yields 2.
INSTANTIATE_TEST_SUITE_P(Loops, Statements, ::testing::Values(
    Program{"for", "For i = 1 To 5\n out = out & i\nNext", "12345"},
    Program{"for_step", "For i = 10 To 1 Step -3\n out = out & i & \",\"\nNext", "10,7,4,1,"},
    Program{"for_fraction", "For x = 0 To 1 Step 0.25\n n = n + 1\nNext\nout = n", "5"},
    Program{"for_after", "For i = 1 To 3\nNext\nout = i", "4"},
    Program{"for_empty_range", "out = \"x\"\nFor i = 5 To 1\n out = \"ran\"\nNext", "x"},
    Program{"exit_for", "For i = 1 To 100\n If i = 4 Then Exit For\nNext\nout = i", "4"},
    Program{"for_each", "For Each v In Array(1, 2, 3)\n out = out + v\nNext", "6"},
    Program{"for_each_2d", "Dim a(1, 1)\na(0,0) = \"a\" : a(1,0) = \"b\" : a(0,1) = \"c\" : a(1,1) = \"d\"\nFor Each v In a\n out = out & v\nNext", "abcd"},
    Program{"for_each_copy", "a = Array(1, 2)\nFor Each v In a\n a(1) = 10\n out = out & v & \",\"\nNext\nout = out & a(1)", "1,2,10"},
    Program{"do_while", "i = 0\nDo While i < 3\n i = i + 1\nLoop\nout = i", "3"},
    Program{"do_until", "i = 0\nDo Until i >= 4\n i = i + 1\nLoop\nout = i", "4"},
    Program{"loop_while", "i = 10\nDo\n i = i + 1\nLoop While i < 5\nout = i", "11"},
    Program{"loop_until", "i = 0\nDo\n i = i + 2\nLoop Until i > 5\nout = i", "6"},
    Program{"exit_do", "Do\n i = i + 1\n If i = 7 Then Exit Do\nLoop\nout = i", "7"},
    Program{"while_wend", "i = 0\nWhile i < 5\n i = i + 1\nWend\nout = i", "5"},
    Program{"nested_exit", "For i = 1 To 3\n Do\n  Exit Do\n Loop\n n = n + 1\nNext\nout = n", "3"},
    // The counter's subtype follows the additions: Integer and Long make a
    // Long, a Long past its range a Double, and the loop still ends.
    Program{"for_long_step", "For i = 1 To 3 Step CLng(1)\n n = n + 1\nNext\nout = n & TypeName(i)", "3Long"},
    Program{"for_long_end", "For i = 1 To CLng(3)\nNext\nout = i & TypeName(i)", "4Integer"},
    Program{"for_past_long", "For i = 2147483645 To 2147483647\n n = n + 1\nNext\nout = n & TypeName(i) & (i = 2147483648#)", "3DoubleTrue"},
    Program{"for_past_long_down", "For i = -2147483647 To -2147483648 Step -1\n n = n + 1\nNext\nout = n & TypeName(i)", "2Double"},
    Program{"for_counter_changed", "For i = 1 To 10\n If i = 2 Then i = \"8\"\n out = out & i & \",\"\nNext", "1,8,9,10,"},
    Program{"for_end_text", "For i = 1 To \"3\"\n n = n + 1\nNext\nout = n", "3"}));

// In a(Grow()) the index is evaluated first: Grow's ReDim a(5) replaces the array, so the 3 goes
// into the new one and UBound is 5. Text and fractional indexes are converted, "1" to 1 and 1.6 to
// 2, giving 78. Erase clears a fixed array's elements but keeps its bounds, while an erased
// dynamic array has no bounds, so UBound fails.
INSTANTIATE_TEST_SUITE_P(Declarations, Statements, ::testing::Values(
    Program{"dim_fixed", "Dim a(2)\na(0) = 1 : a(2) = 3\nout = UBound(a) & a(0) & a(2)", "213"},
    Program{"element_bounds", "Dim a(2)\na(3) = 1", "ERR 9 line 2"},
    Program{"element_negative", "Dim a(2)\nx = a(-1)", "ERR 9 line 2"},
    Program{"element_of_number", "x = 5\ny = x(0)", "ERR 13 line 2"},
    Program{"element_store_in_number", "x = 5\nx(0) = 1", "ERR 13 line 2"},
    Program{"element_wrong_rank", "Dim m(2, 2)\nm(1) = 4", "ERR 9 line 2"},
    Program{"element_index_text", "Dim a(2)\na(\"1\") = 7 : a(1.6) = a(1) + 1\nout = a(1) & a(2)", "78"},
    Program{"element_index_evaluated_first", "ReDim a(1)\nFunction Grow()\n ReDim a(5)\n Grow = 4\nEnd Function\na(Grow()) = 3\nout = a(4) & UBound(a)", "35"},
    Program{"multi_dim", "Dim m(2, 3)\nm(2, 3) = \"x\"\nout = UBound(m, 1) & UBound(m, 2) & m(2, 3)", "23x"},
    Program{"redim", "Dim a()\nReDim a(4)\na(4) = 9\nout = UBound(a) & a(4)", "49"},
    Program{"redim_preserve", "ReDim a(2)\na(0) = \"k\"\nReDim Preserve a(5)\nout = UBound(a) & a(0)", "5k"},
    Program{"redim_preserve_2d", "ReDim a(1, 1)\na(1, 1) = 7\nReDim Preserve a(1, 3)\nout = a(1, 1) & UBound(a, 2)", "73"},
    Program{"redim_preserve_first_dim", "ReDim a(1, 1)\nReDim Preserve a(2, 1)", "ERR 9 line 2"},
    Program{"redim_fixed", "Dim a(3)\nReDim a(5)", "ERR 10 line 2"},
    Program{"erase_dynamic", "ReDim a(3)\nErase a\nout = IsArray(a)\nout = out & UBound(a)", "ERR 9 line 4"},
    // Only the declared variable is fixed: copies of its array are dynamic.
    Program{"copy_of_fixed_is_dynamic", "Dim a(2)\na(1) = 5\nb = a\nReDim Preserve b(4)\nout = UBound(b) & b(1) & UBound(a)", "452"},
    Program{"fixed_local_returned", "Function Grid()\n Dim g(2)\n g(1) = 7\n Grid = g\nEnd Function\nx = Grid()\nReDim Preserve x(3)\nout = UBound(x) & x(1)", "37"},
    Program{"fixed_passed_byval", "Sub Grow(ByVal x)\n ReDim Preserve x(3)\n out = UBound(x)\nEnd Sub\nDim a(1)\nGrow a\nout = out & UBound(a)", "31"},
    Program{"fixed_passed_byref", "Sub Grow(x)\n ReDim x(3)\nEnd Sub\nDim a(1)\nGrow a", "ERR 10 line 2"},
    Program{"erase_copy_of_fixed", "Dim a(2)\nb = a\nErase b\nout = UBound(a)\nout = out & UBound(b)", "ERR 9 line 5"},
    Program{"erase_fixed", "Dim a(2)\na(1) = 5\nErase a\nout = UBound(a) & \"[\" & a(1) & \"]\"", "2[]"},
    Program{"array_copy_is_value", "a = Array(1, 2)\nb = a\nb(0) = 9\nout = a(0) & b(0)", "19"},
    Program{"const", "Const Speed = 5, Name = \"bot\"\nout = Name & Speed * 2", "bot10"},
    Program{"const_negative", "Const Low = -3\nout = Low", "-3"},
    Program{"const_assign", "Const K = 1\nK = 2", "ERR 501 line 2"},
    Program{"private_public", "Private a\nPublic b\na = 1 : b = 2\nout = a + b", "3"},
    Program{"explicit_ok", "Option Explicit\nDim out\nout = 3", "3"},
    Program{"explicit_undefined", "Option Explicit\nDim out\nout = 3\nnope = 4", "ERR 500 line 4"},
    Program{"with", "Class P\n Public X, Y\nEnd Class\nSet p = New P\nWith p\n .X = 3\n .Y = .X * 2\nEnd With\nout = p.X & p.Y", "36"},
    Program{"nested_with", "Class P\n Public X, Child\nEnd Class\nSet p = New P\nSet p.Child = New P\nWith p\n .X = 1\n With .Child\n  .X = 2\n End With\n .X = .X + 10\nEnd With\nout = p.X & p.Child.X", "112"},
    Program{"execute", "Execute \"a = 5\"\nExecute \"out = a + 1\"", "6"},
    Program{"execute_global_defines", "ExecuteGlobal \"Function Twice(n) : Twice = n * 2 : End Function\"\nout = Twice(21)", "42"},
    Program{"execute_local", "Sub S\n Dim v\n v = 1\n Execute \"v = v + 41\"\n out = v\nEnd Sub\nS", "42"},
    Program{"eval_local", "Function F(k)\n F = Eval(\"k * 3\")\nEnd Function\nout = F(5)", "15"},
    Program{"execute_syntax_error", "Execute \"x = \"", "ERR 1023 line 1"}));

// Rnd is the engine's own generator: a fixed seed after reset, and the same
// sequence for the same Randomize seed, so matches repeat.
TEST_F(VbTest, RndIsDeterministicPerSeed) {
    // Each call builds a new host, so Rnd starts from the engine's state after reset. The fixed
    // now keeps results independent of the real clock, and the function returns the text of out.
    auto fresh = [](const std::string& program) {
        VBScriptHost h;
        ScriptEnv env;
        env.now = [] { return 45000.5; };
        h.setEnv(env);
        h.addCode("Dim out\n" + program);
        Value v;
        // Reads out by evaluating it as an expression after the program has run.
        h.eval("out", v);
        return v.toText();
    };
    // Two unseeded runs must match, because both start from the same reset seed.
    std::string first = fresh("out = Rnd & \" \" & Rnd");
    EXPECT_EQ(fresh("out = Rnd & \" \" & Rnd"), first);
    std::string seeded = fresh("Randomize 7\nout = Rnd & \" \" & Rnd");
    // A seed changes the sequence, the same seed repeats it, and a different seed gives another.
    EXPECT_NE(seeded, first);
    EXPECT_EQ(fresh("Randomize 7\nout = Rnd & \" \" & Rnd"), seeded);
    EXPECT_NE(fresh("Randomize 8\nout = Rnd & \" \" & Rnd"), seeded);
    // Without an argument Randomize seeds from ScriptEnv::now.
    EXPECT_EQ(fresh("Randomize\nout = Rnd"), fresh("Randomize\nout = Rnd"));
    // Rnd(0) returns the last number again, and every number lies in [0, 1).
    EXPECT_EQ(out("x = Rnd\nout = (Rnd(0) = x) & (x >= 0 And x < 1)"), "TrueTrue");
    // Repeating the same negative argument gives the same number each time.
    EXPECT_EQ(out("a = Rnd(-1) : b = Rnd(-1)\nout = (a = b)"), "True");
}

// now is a day serial: the integer part is the date and .75 of a day is 18:00. Timer counts
// seconds since midnight: 0.75 × 86400 = 64800.
TEST_F(VbTest, DateAndTimeComeFromTheEnvironment) {
    ScriptEnv env;
    env.now = [] { return 45292.75; };  // 2024-01-01 18:00:00
    // setEnv must come before out() so the programs see this clock.
    host.setEnv(env);
    EXPECT_EQ(out("out = Year(Now) & \"-\" & Month(Now) & \"-\" & Day(Now) & \" \" & Hour(Now) & \":\" & Minute(Now)"), "2024-1-1 18:0");
    EXPECT_EQ(out("out = TypeName(Now) & \" \" & VarType(Date)"), "Date 7");
    EXPECT_EQ(out("out = CStr(Now)"), "1/1/2024 6:00:00 PM");
    EXPECT_EQ(out("out = Timer"), "64800");
    EXPECT_EQ(out("out = CStr(Time)"), "6:00:00 PM");
}

// The callback records its three arguments and returns 6, which MsgBox must pass back as its
// result.
TEST_F(VbTest, MsgBoxGoesThroughTheEnvironment) {
    std::string text, title;
    int buttons = -1;
    ScriptEnv env;
    env.messageBox = [&](const std::string& t, const std::string& ti, int b) { text = t; title = ti; buttons = b; return 6; };
    host.setEnv(env);
    EXPECT_EQ(out("out = MsgBox(\"Fire?\", vbYesNo + vbQuestion, \"Robot\")"), "6");
    EXPECT_EQ(text, "Fire?");
    EXPECT_EQ(title, "Robot");
    // vbYesNo + vbQuestion arrives as the combined flags 4 + 32 = 36.
    EXPECT_EQ(buttons, 36);
    // Called as a statement, MsgBox still reaches the callback, and its return value is dropped.
    EXPECT_EQ(out("MsgBox \"hello\"\nout = 1"), "1");
    EXPECT_EQ(text, "hello");
}

}  // namespace
}  // namespace gorvik::testing
