// The language as robot authors know it from other VBScript programs: the
// syntax it accepts, how values compare and convert, its errors and the Err
// object, Execute/Eval, objects and arrays. Each table row is a program and
// the text of `out` after it ran ("ERR n line l" on an error).
#include "vb_fixture.h"

namespace gorvik::testing {
namespace {

// One row of a Language suite: `text` is run by `out()`, and the row passes only when the result
// matches `expected` character for character. The `name` becomes the test's name, so within one
// instantiation each name must be unique and made of letters, digits and underscores, as
// googletest requires.
struct Program {
    const char* name;
    const char* text;
    // Comparison is exact text, so Booleans read True/False, numbers appear in their VBScript text
    // form (a half reads 0.5), and a row that ends in an uncaught error carries no `out` text at
    // all.
    const char* expected;
};

// googletest finds this overload by argument-dependent lookup when it prints a parameter. A
// failure listing therefore shows only the row's name, while the full program text still reaches
// the message through the `<<` in Run.
void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

// googletest builds a new fixture object for every row. State that VbTest keeps in its members
// therefore starts over for each program rather than carrying over from the row before.
class Language : public VbTest, public ::testing::WithParamInterface<Program> {};

// Every row of every Language instantiation goes through this single body; what varies is only the
// Program that GetParam() hands it.
TEST_P(Language, Run) {
    EXPECT_EQ(out(GetParam().text), GetParam().expected) << GetParam().text;
}

// Supplies the last part of each test's full name, e.g. Syntax/Language.Run/date_literal, so a
// failing row can be run alone with a filter.
std::string testName(const ::testing::TestParamInfo<Program>& info) { return info.param.name; }

// Worked rows: &H1F + &o17 + &10 is 31 + 15 + 8 = 54, where &10 with no letter reads as octal. A
// minus that opens an expression binds tighter than ^, so -3 ^ 2 is 9. After an operator it binds
// looser, so 5 - -3 ^ 2 is 5 - (-9) = 14. Since & ranks below arithmetic, each part is computed
// before it is joined.
INSTANTIATE_TEST_SUITE_P(Syntax, Language, ::testing::Values(
    Program{"amp_then_name_h", "hi = 1 : ox = 2\nout = \"x\" &hi & \"y\" &ox", "x1y2"},
    Program{"amp_hex_still_number", "out = &H1F + &o17 + &10", "54"},
    Program{"not_as_right_operand", "out = (True <> Not True) & \" \" & (1 > Not 5 > 3)", "True True"},
    Program{"not_inside_arithmetic", "out = 1 + Not 0", "0"},
    Program{"date_literal", "d = #1/15/2024#\nout = TypeName(d) & \" \" & Year(d) & \" \" & Month(d) & \" \" & Day(d)", "Date 2024 1 15"},
    Program{"time_literal", "out = #12:30:00 PM# & \"|\" & #1/2/2003 4:05:06 AM#", "12:30:00 PM|1/2/2003 4:05:06 AM"},
    Program{"bad_date_literal", "x = #13/45/2024#", "ERR 1032 line 1"},
    Program{"largest_double", "out = 1.7976931348623157e308 > 1e308", "True"},
    Program{"double_past_range", "out = 1.8e308", "ERR 1031 line 1"},
    Program{"comparison_spellings", "out = (3 => 2) & (3 =< 2) & (3 >< 2) & (2 >< 2)", "TrueFalseTrueFalse"},
    Program{"continuation_before_member",
            "Class C\nFunction Ret()\nSet Ret = Me\nEnd Function\nEnd Class\n"
            "Set o = New C\nSet o = o.Ret() _\n    .Ret()\nout = TypeName(o)", "C"},
    Program{"then_colon_is_block_if", "x = 0\nIf False Then :\n  x = 1\n  x = 2\nEnd If\nout = x", "0"},
    Program{"then_colon_block_true", "x = 0\nIf True Then :\n  x = 1\n  x = x + 2\nEnd If\nout = x", "3"},
    Program{"single_line_with_end_if", "c = False\nIf c Then x = 1 Else x = 2 End If\nout = x", "2"},
    Program{"single_line_empty_else", "c = True\nIf c Then x = 1 Else\nout = x", "1"},
    Program{"block_else_line_with_end_if", "c = False\nIf c Then\n  x = 1\nElse x = 3 End If\nout = x", "3"},
    Program{"block_elseif_line_with_end_if", "c = 2\nIf c = 1 Then\n  x = 1\nElseIf c = 2 Then x = 3 End If\nout = x", "3"},
    Program{"sub_inside_if_is_global", "If True Then\nSub S()\nout = 5\nEnd Sub\nEnd If\nS", "5"},
    Program{"function_inside_false_if_still_defined", "If False Then\nFunction F()\nF = 6\nEnd Function\nEnd If\nout = F()", "6"},
    Program{"statement_on_sub_line", "Sub S() out = 7\nout = out + 1 End Sub\nS", "8"},
    Program{"field_before_end_class", "Class K\nPublic x End Class\nSet k = New K\nk.x = 4\nout = k.x", "4"},
    Program{"property_as_local_name", "Function F()\nDim Property\nProperty = 3\nF = Property * 2\nEnd Function\nout = F()", "6"},
    Program{"omitted_arguments_in_call", "Function F(a, b, c)\nF = TypeName(b) & c\nEnd Function\nout = F(1,,3)", "Empty3"},
    Program{"omitted_arguments_in_statement", "Sub S(a, b, c)\nout = a & TypeName(b) & c\nEnd Sub\nS 1,,3", "1Empty3"},
    Program{"unary_minus_opening_binds_tighter", "out = -3 ^ 2 & \" \" & 5 - -3 ^ 2 & \" \" & 2 ^ -1", "9 14 0.5"},
    Program{"unary_minus_after_operator", "out = 0 - 3 ^ 2", "-9"}),
    testName);

// Where an operand comes from decides how text meets a number. A literal "10" against the literal
// 9 is turned into a number, so 10 > 9 holds. A variable holding "5" against a variable holding 5
// is never equal and always orders above it. Text that cannot be read as a number against a
// literal number gives error 13 instead of False.
INSTANTIATE_TEST_SUITE_P(Comparisons, Language, ::testing::Values(
    Program{"literal_string_vs_boolean", "out = (\"True\" = True) & (\"-1\" = True)", "TrueFalse"},
    Program{"literal_string_vs_literal_number_converts_string", "out = (\"1\" = 1) & (\"10\" > 9)", "TrueTrue"},
    Program{"literal_text_vs_literal_number_mismatch", "out = (\"abc\" = 5)", "ERR 13 line 1"},
    Program{"variables_string_always_greater", "s = \"5\" : n = 5\nout = (s = n) & (s > n) & (n < s)", "FalseTrueTrue"},
    Program{"hard_number_converts_variable_string", "s = \"5\"\nout = (s = 5) & (5 = s) & (s < 10)", "TrueTrueTrue"},
    Program{"hard_number_with_text_variable_mismatch", "s = \"abc\"\nout = (s = 1)", "ERR 13 line 2"},
    Program{"hard_string_converts_computed_number", "out = (\"10\" > CDbl(5)) & (Len(\"ab\") > \"\") & (\"2\" = Len(\"ab\"))", "FalseTrueTrue"},
    Program{"empty_against_string_and_number", "out = (Empty = \"\") & (Empty = 0) & (Empty < 1) & (Empty = Empty)", "TrueTrueTrueTrue"},
    Program{"null_compares_to_null", "out = IsNull(Null = 1) & IsNull(\"a\" < Null)", "TrueTrue"},
    Program{"array_comparison_mismatch", "a = Array(1)\nout = (a = 1)", "ERR 13 line 2"},
    Program{"select_case_literal_converts", "s = \"2\"\nSelect Case s\nCase 1: out = \"one\"\nCase 2: out = \"two\"\nEnd Select", "two"},
    Program{"single_against_double_at_single_precision", "out = (CSng(0.001 * 0.001) = 0.000001) & (CSng(0.1) = 0.1)", "TrueTrue"}),
    testName);

// Text against a number, by where each operand comes from. Only a number
// written as it is (5, not -5, a constant or a variable) makes the text a
// number; otherwise text written as it is takes the number as text; two
// values of neither kind order every number before every text.
INSTANTIATE_TEST_SUITE_P(ComparisonOperands, Language, ::testing::Values(
    Program{"literal_text_vs_negated_literal", "out = (\"abc\" = -5) & (-5 = \"abc\") & (\"abc\" <> -5)", "FalseFalseTrue"},
    Program{"negated_literal_orders_as_text", "out = (\"abc\" < -5) & (\"10\" > -5) & (\"-5\" = -5) & (\"5\" = -5)", "FalseTrueTrueFalse"},
    Program{"literal_number_still_converts_literal_text", "out = (\"-5\" = 5) & (5 > \"-5\") & (\"1e1\" = 10)", "FalseTrueTrue"},
    Program{"literal_text_vs_number_constant", "Const N = 5\nout = (\"abc\" = N) & (\"6\" > N) & (\"10\" > N)", "FalseTrueFalse"},
    Program{"literal_text_vs_negative_constant", "Const N = -5\nout = (\"abc\" = N) & (N = \"-5\")", "FalseTrue"},
    Program{"literal_text_vs_number_variable", "n = -5\nout = (\"abc\" = n) & (\"abc\" > n) & (n = \"-5\")", "FalseTrueTrue"},
    Program{"text_constant_vs_literal_number", "Const S = \"abc\"\nout = (S = 5)", "ERR 13 line 2"},
    Program{"numeric_text_constant_vs_literal_number", "Const S = \"7\"\nout = (S = 7) & (7 = S) & (S < 10)", "TrueTrueTrue"},
    Program{"text_constant_vs_negated_literal", "Const S = \"abc\"\nout = (S = -5) & (S > -5)", "FalseTrue"},
    Program{"text_constant_vs_number_constant", "Const S = \"5\", N = 5\nout = (S = N) & (S > N)", "FalseTrue"},
    Program{"text_constant_vs_number_variable", "Const S = \"abc\"\nn = 5\nout = (S = n) & (S > n) & (n < S)", "FalseTrueTrue"},
    Program{"text_variable_vs_negated_literal", "s = \"-5\"\nout = (s = -5) & (s > -5) & (-5 < s)", "FalseTrueTrue"},
    Program{"text_variable_vs_number_constant", "Const N = 5\ns = \"abc\"\nout = (s = N) & (s > N)", "FalseTrue"},
    Program{"text_variable_vs_literal_number", "s = \"-5\"\nout = (s = -5) & (s = 0 - 5) & (s < 5) & (5 > s)", "FalseFalseTrueTrue"},
    Program{"negated_literal_in_parentheses", "out = (\"abc\" = (-5)) & (\"abc\" = -(5))", "FalseFalse"},
    Program{"select_case_negated_literal", "s = \"abc\"\nSelect Case s\nCase -5: out = \"minus\"\nCase Else: out = \"else\"\nEnd Select", "else"},
    Program{"in_a_procedure_and_if", "Function F(s)\n If s = -5 Then F = 1 Else F = 2\nEnd Function\nout = F(\"abc\") & F(-5)", "21"}),
    testName);

// Text that names a truth value (True, False, #TRUE#, #FALSE#) or holds a
// number, in Not, the logical operators and conditions.
INSTANTIATE_TEST_SUITE_P(TruthText, Language, ::testing::Values(
    Program{"not_of_variables", "a = \"#FALSE#\" : b = \"#true#\" : c = \"False\" : d = \"TRUE\" : e = \"5\"\n"
                                "out = (Not a) & (Not b) & (Not c) & (Not d) & \" \" & (Not e) & \" \" & TypeName(Not a) & TypeName(Not e)",
            "TrueFalseTrueFalse -6 BooleanLong"},
    Program{"not_of_other_text", "a = \"abc\"\nout = Not a", "ERR 13 line 2"},
    Program{"and_or_of_variables", "t = \"#TRUE#\" : f = \"false\"\n"
                                   "out = (t And f) & (t Or f) & (t Xor f) & (t Eqv f) & (t Imp f) & \" \" & TypeName(t And f)",
            "FalseTrueTrueFalseFalse Boolean"},
    Program{"text_with_numbers", "t = \"True\" : n = \"3\"\nout = (t And 6) & \" \" & (n Or 4) & \" \" & (t Or 0)", "6 7 -1"},
    Program{"text_with_null", "f = \"#FALSE#\"\nout = (Null And f) & \" \" & IsNull(f Or Null)", "False True"},
    Program{"if_and_loops", "a = \"#FALSE#\" : b = \"True\" : c = \"0\" : d = \"2.5\"\n"
                            "If a Then out = \"a\"\nIf b Then out = out & \"b\"\nIf c Then out = out & \"c\"\n"
                            "If d Then out = out & \"d\"\nIf Not a Then out = out & \"!a\"\nIf a Or b Then out = out & \"|\"\n"
                            "Do While a\n out = \"loop\"\nLoop\nWhile Not b\n out = \"loop\"\nWend",
            "bd!a|"},
    Program{"if_other_text", "s = \"yes\"\nIf s Then out = 1", "ERR 13 line 2"}),
    testName);

// Rows under On Error Resume Next report Err fields, not "ERR n line l". A raised number is
// mapped: &h8007000E& reads back as 7 with "Out of memory", &h800A000D& as 13, and &h10000 as 5. A
// For header that fails under Resume Next leaves Err at 92, and its body still runs once, so n
// ends at 1.
INSTANTIATE_TEST_SUITE_P(Errors, Language, ::testing::Values(
    Program{"runtime_source", "On Error Resume Next\nx = 1 / 0\nout = Err.Number & \"|\" & Err.Source", "11|Microsoft VBScript runtime error"},
    Program{"compile_source_in_eval", "On Error Resume Next\nx = Eval(\"1 +\")\nout = Err.Number & \"|\" & Err.Source & \"|\" & Err.Description",
            "1002|Microsoft VBScript compilation error|Syntax error"},
    Program{"compile_source_in_execute", "On Error Resume Next\nExecute \"If\"\nout = Err.Source", "Microsoft VBScript compilation error"},
    Program{"raise_keeps_every_field", "On Error Resume Next\nErr.Raise 1234, \"src\", \"desc\", \"help.chm\", 77\n"
            "out = Err.Number & \"|\" & Err.Source & \"|\" & Err.Description & \"|\" & Err.HelpFile & \"|\" & Err.HelpContext",
            "1234|src|desc|help.chm|77"},
    Program{"raise_standard_description", "On Error Resume Next\nErr.Raise 5\nout = Err.Description & \"|\" & Err.Source",
            "Invalid procedure call or argument|Microsoft VBScript runtime error"},
    Program{"raise_unknown_number", "On Error Resume Next\nErr.Raise 31000\nout = Err.Description", "Unknown runtime error"},
    Program{"raise_system_out_of_memory", "On Error Resume Next\nErr.Raise &h8007000E&\nout = Err.Number & \"|\" & Err.Description", "7|Out of memory"},
    Program{"raise_engine_hresult", "On Error Resume Next\nErr.Raise &h800A000D&\nout = Err.Number", "13"},
    Program{"raise_above_65535", "On Error Resume Next\nErr.Raise &h10000&\nout = Err.Number", "5"},
    Program{"raise_object_error_kept", "On Error Resume Next\nErr.Raise vbObjectError + 1\nout = Err.Number - vbObjectError", "1"},
    Program{"clear_forgets_help", "On Error Resume Next\nErr.Raise 1, , , \"h\", 3\nErr.Clear\nout = Err.HelpFile & Err.HelpContext & Err.Source", "0"},
    Program{"lbound_of_nothing", "out = LBound(Nothing)", "ERR 91 line 1"},
    Program{"ubound_of_number", "out = UBound(5)", "ERR 13 line 1"},
    Program{"index_of_plain_field", "Class C\nPublic p\nEnd Class\nSet o = New C\no.p = 3\nout = o.p(0)", "ERR 438 line 6"},
    Program{"redim_fixed_before_bounds", "Dim a(3)\nReDim a(\"abc\")", "ERR 10 line 2"},
    Program{"redim_bad_bound", "Dim a()\nReDim a(\"abc\")", "ERR 13 line 2"},
    Program{"eval_syntax_error", "x = Eval(\"1 +\")", "ERR 1002 line 1"},
    Program{"execute_number", "Execute 123", "ERR 13 line 1"},
    Program{"for_header_error_then_next", "On Error Resume Next\nn = 0\nFor x = 1/0 To 100\n  n = n + 1\nNext\nout = Err.Number & \" \" & n", "92 1"},
    Program{"for_header_error_stops", "For x = 1/0 To 100\nNext", "ERR 11 line 1"},
    Program{"mid_bad_start", "out = Mid(\"abc\", 0)", "ERR 5 line 1"},
    Program{"mid_negative_length", "out = Mid(\"abc\", 1, -1)", "ERR 5 line 1"},
    Program{"mid_null_start", "out = Mid(\"abc\", Null)", "ERR 94 line 1"},
    Program{"mid_of_null", "out = IsNull(Mid(Null, 1))", "True"},
    Program{"right_negative", "out = Right(\"abc\", -1)", "ERR 5 line 1"},
    Program{"right_null_length", "out = Right(\"abc\", Null)", "ERR 94 line 1"},
    Program{"join_not_array", "out = Join(\"abc\")", "ERR 13 line 1"},
    Program{"join_null_delimiter", "out = Join(Array(1, 2), Null)", "ERR 94 line 1"},
    Program{"replace_null", "out = Replace(Null, \"a\", \"b\")", "ERR 94 line 1"},
    Program{"replace_bad_start", "out = Replace(\"abc\", \"a\", \"b\", 0)", "ERR 5 line 1"},
    Program{"filter_not_array", "out = Filter(Null, \"a\")", "ERR 13 line 1"},
    Program{"filter_bad_compare", "out = Join(Filter(Array(\"a\"), \"a\", True, 7))", "ERR 5 line 1"},
    Program{"conversions_of_null", "On Error Resume Next\nx = CInt(Null) : a = Err.Number : Err.Clear\nx = CStr(Null) : b = Err.Number : Err.Clear\n"
            "x = CBool(Null) : c = Err.Number : Err.Clear\nx = CDbl(\"x\") : d = Err.Number : Err.Clear\nx = CLng(1e10) : e = Err.Number\n"
            "out = a & \" \" & b & \" \" & c & \" \" & d & \" \" & e", "94 94 94 13 6"}),
    testName);

// ExecuteGlobal adds to the same global scope that later ExecuteGlobal strings and the calling
// program see. A second plain Dim of a name is allowed. A second Dim of a dynamic array fails with
// 13, and a Const over a name already in use fails with 1041. Execute and Eval inside a Function
// read and write that call's locals.
INSTANTIATE_TEST_SUITE_P(Dynamic, Language, ::testing::Values(
    Program{"dim_over_older_const", "Const c = 26\nExecuteGlobal \"Dim c\"\nExecuteGlobal \"c = 5 : out = c\"", "5"},
    Program{"const_over_existing_name", "x = 1\nExecuteGlobal \"Const x = 1\"", "ERR 1041 line 2"},
    Program{"const_twice", "ExecuteGlobal \"Const k = 1\"\nExecuteGlobal \"Const k = 2\"", "ERR 1041 line 2"},
    Program{"dynamic_array_dim_twice", "ExecuteGlobal \"Dim a()\"\nExecuteGlobal \"Dim a()\"", "ERR 13 line 2"},
    Program{"plain_dim_twice", "ExecuteGlobal \"Dim d\"\nExecuteGlobal \"Dim d\"\nout = \"ok\"", "ok"},
    Program{"execute_dim_in_function", "Function F()\nExecute \"Dim v : v = 55\"\nF = v\nEnd Function\nout = F()", "55"},
    Program{"execute_sees_locals", "Function F(n)\nDim k\nExecute \"k = n * 3\"\nF = k\nEnd Function\nout = F(4)", "12"},
    Program{"eval_sees_locals", "Function F(n)\nF = Eval(\"n + 1\")\nEnd Function\nout = F(4)", "5"},
    Program{"executeglobal_defines_sub", "ExecuteGlobal \"Sub G() : out = 9 : End Sub\"\nG", "9"}),
    testName);

// A class's Default member runs for both x() and a bare x statement. A bare x that is a number, an
// unknown name, or an object without a default fails (13, 13, 438). Writes through x(0)(1) reach
// the inner array, and after y = x the two stay apart, so y(0)(1) keeps 2 while x(0)(1) becomes 5,
// giving "25". The first Rnd(0), with no Randomize before it, returns the fixed value in the last
// row.
INSTANTIATE_TEST_SUITE_P(Objects, Language, ::testing::Values(
    Program{"call_default_function_with_parens",
            "Class C\nPublic Default Function F()\nF = 7\nEnd Function\nEnd Class\nSet x = New C\nout = x()", "7"},
    Program{"default_function_as_statement",
            "Class C\nPublic Default Sub S()\nout = \"ran\"\nEnd Sub\nEnd Class\nSet x = New C\nx", "ran"},
    Program{"variable_as_statement", "x = 42 : x", "ERR 13 line 1"},
    Program{"undefined_sub_as_statement", "NoSuchSub", "ERR 13 line 1"},
    Program{"object_without_default_as_statement", "Class C\nEnd Class\nSet x = New C\nx", "ERR 438 line 4"},
    Program{"property_let_receives_object",
            "Class P\nPublic got\nProperty Let v(o)\ngot = TypeName(o)\nEnd Property\nEnd Class\nClass Q\nEnd Class\n"
            "Set p = New P\np.v = New Q\nout = p.got", "Q"},
    Program{"field_let_of_object_without_default",
            "Class P\nPublic f\nEnd Class\nClass Q\nEnd Class\nSet p = New P\np.f = New Q", "ERR 438 line 7"},
    Program{"paren_function_then_args", "Function F(a)\nF = a * 2\nEnd Function\nout = (F)(4)", "8"},
    Program{"isnumeric_of_object_default",
            "Class C\nPublic Default Property Get V()\nV = \"12\"\nEnd Property\nEnd Class\nClass D\nEnd Class\n"
            "out = IsNumeric(New C) & IsNumeric(New D)", "TrueFalse"},
    Program{"nested_array_store", "x = Array(Array(1, 2))\nx(0)(1) = 5\nout = x(0)(1)", "5"},
    Program{"nested_array_store_copy_on_write", "x = Array(Array(1, 2))\ny = x\nx(0)(1) = 5\nout = y(0)(1) & x(0)(1)", "25"},
    Program{"nested_array_three_levels", "x = Array(Array(Array(1)))\nx(0)(0)(0) = 9\nout = x(0)(0)(0)", "9"},
    Program{"nested_array_bad_index", "x = Array(Array(1, 2))\nx(0)(5) = 1", "ERR 9 line 2"},
    Program{"nested_into_non_array", "x = Array(1)\nx(0)(0) = 1", "ERR 13 line 2"},
    Program{"vartype_before_dim_runs", "out = VarType(a)\nDim a(3)", "0"},
    Program{"dim_array_after_it_runs", "Dim a(3)\nout = VarType(a) & \" \" & UBound(a)", "8204 3"},
    Program{"dim_fixed_array_refuses_redim", "Dim a(3)\nReDim a(4)", "ERR 10 line 2"},
    Program{"first_rnd_zero_is_initial_seed", "out = Rnd(0)", "0.01953125"}),
    testName);

// One row of a Values suite. Unlike Program, it holds a single expression handed to `value()`, and
// an error in it reports only its number, with no line.
struct Case {
    const char* expr;
    const char* expected;  // "TypeName:text" or "ERR n"
};
// Failure listings name the row by its expression, since Case has no separate name field; the rows
// are instead numbered by googletest's default naming.
void PrintTo(const Case& c, std::ostream* os) { *os << c.expr; }
class Values : public VbTest, public ::testing::WithParamInterface<Case> {};
// Because `value()` returns the subtype name as well as the text, a row fails on a wrong subtype
// even when the text agrees; for example, Integer:7 and Long:7 differ.
TEST_P(Values, Evaluate) { EXPECT_EQ(value(GetParam().expr), GetParam().expected) << GetParam().expr; }

// The result's subtype follows its operands. CInt(5) Or CInt(2) stays Integer 7, since 5 | 2 is 7,
// but with Empty in place of one operand the result becomes Long. CByte(170) Imp Null stays Byte:
// Not 170 within a byte is 255 - 170 = 85, and the Null does not clear those bits. Round(2.5)
// gives 2, rounding a half to the even neighbour.
INSTANTIATE_TEST_SUITE_P(Subtypes, Values, ::testing::Values(
    Case{"&H8000", "Long:-32768"},
    Case{"&H7FFF", "Integer:32767"},
    Case{"&h10&", "Integer:16"},
    Case{"&hffFFffFF&", "Integer:-1"},
    Case{"&H10000", "Long:65536"},
    Case{"vbSunday", "Integer:1"},
    Case{"vbOKOnly", "Integer:0"},
    Case{"vbRed", "Long:255"},
    Case{"vbObjectError", "Long:-2147221504"},
    Case{"vbLongDate", "Integer:1"},
    Case{"vbFirstJan1", "Integer:1"},
    Case{"vbDatabaseCompare", "Integer:2"},
    Case{"vbMsgBoxSetForeground", "Long:65536"},
    Case{"Empty And Empty", "Long:0"},
    Case{"Not Empty", "Long:-1"},
    Case{"CInt(5) Or Empty", "Long:5"},
    Case{"CInt(5) Or CInt(2)", "Integer:7"},
    Case{"CByte(170) Imp Null", "Byte:85"},
    Case{"True Imp Null", "Null:"},
    Case{"False Imp Null", "Boolean:True"},
    Case{"Null Imp True", "Boolean:True"},
    Case{"Null Imp 0", "Null:"},
    Case{"Null And 0", "Integer:0"},
    Case{"Null And 3", "Null:"},
    Case{"Null Or 3", "Integer:3"},
    Case{"Null Or False", "Null:"},
    Case{"Null Xor True", "Null:"},
    Case{"Round(True)", "Boolean:True"},
    Case{"Round(2.5)", "Double:2"},
    Case{"CBool(\"#TRUE#\")", "Boolean:True"},
    Case{"CBool(\"#FALSE#\")", "Boolean:False"},
    Case{"CByte(True)", "Byte:255"},
    Case{"CByte(False)", "Byte:0"},
    Case{"CByte(256)", "ERR 6"}));

// Text naming a truth value, in any case and with or without the # marks, acts as a Boolean in Not
// and the logical operators, while numeric text acts as a number. So "#TRUE#" And 6 is -1 And 6 =
// 6, kept as Integer; "3" Or 4 is 3 | 4 = 7 as Long; Not "5" is -6. Any other text, such as "x",
// fails with 13.
INSTANTIATE_TEST_SUITE_P(TruthTextLiterals, Values, ::testing::Values(
    Case{"Not \"#FALSE#\"", "Boolean:True"},
    Case{"Not \"#TRUE#\"", "Boolean:False"},
    Case{"Not \"true\"", "Boolean:False"},
    Case{"Not \"False\"", "Boolean:True"},
    Case{"Not \"5\"", "Long:-6"},
    Case{"Not \"x\"", "ERR 13"},
    Case{"\"#TRUE#\" And \"#FALSE#\"", "Boolean:False"},
    Case{"\"True\" Or \"False\"", "Boolean:True"},
    Case{"\"#TRUE#\" Xor True", "Boolean:False"},
    Case{"\"False\" Imp \"#false#\"", "Boolean:True"},
    Case{"\"#TRUE#\" And 6", "Integer:6"},
    Case{"\"3\" Or 4", "Long:7"},
    Case{"\"x\" Or 1", "ERR 13"},
    Case{"Null And \"#FALSE#\"", "Boolean:False"},
    Case{"CBool(\"False\") = Not \"True\"", "Boolean:True"}));

// The same truth text also steers an If held in a variable. "#TRUE#" takes the Then branch, and
// the mixed-case "#False#" takes Else rather than raising 13 as text like "yes" does.
TEST_F(VbTest, HashTrueStringIsTrueInIf) {
    EXPECT_EQ(out("s = \"#TRUE#\"\nIf s Then out = 1 Else out = 2"), "1");
    EXPECT_EQ(out("s = \"#False#\"\nIf s Then out = 1 Else out = 2"), "2");
}

}  // namespace
}  // namespace gorvik::testing
