// The language as robot authors know it from other VBScript programs: the
// syntax it accepts, how values compare and convert, its errors and the Err
// object, Execute/Eval, objects and arrays. Each table row is a program and
// the text of `out` after it ran ("ERR n line l" on an error).
#include "vb_fixture.h"

namespace gorvik::testing {
namespace {

struct Program {
    const char* name;
    const char* text;
    const char* expected;
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

class Language : public VbTest, public ::testing::WithParamInterface<Program> {};

TEST_P(Language, Run) {
    EXPECT_EQ(out(GetParam().text), GetParam().expected) << GetParam().text;
}

std::string testName(const ::testing::TestParamInfo<Program>& info) { return info.param.name; }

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

struct Case {
    const char* expr;
    const char* expected;  // "TypeName:text" or "ERR n"
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.expr; }
class Values : public VbTest, public ::testing::WithParamInterface<Case> {};
TEST_P(Values, Evaluate) { EXPECT_EQ(value(GetParam().expr), GetParam().expected) << GetParam().expr; }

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

TEST_F(VbTest, HashTrueStringIsTrueInIf) {
    EXPECT_EQ(out("s = \"#TRUE#\"\nIf s Then out = 1 Else out = 2"), "1");
    EXPECT_EQ(out("s = \"#False#\"\nIf s Then out = 1 Else out = 2"), "2");
}

}  // namespace
}  // namespace gorvik::testing
