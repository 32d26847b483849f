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

}  // namespace
}  // namespace gorvik::testing
