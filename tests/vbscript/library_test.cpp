// The library beyond the basic built-ins: dates and times (a Date subtype,
// one fixed English (US) locale), Currency, the Format... functions, the
// engine's identity, GetRef, Escape/Unescape and the byte string functions.
// Each case is an expression and "TypeName:text" of its value.
#include "vb_fixture.h"

namespace gorvik::testing {
namespace {

// One table row: a VBScript expression and the exact text that value() must return for it.
struct Case {
    const char* expr;
    // An error row carries only the error number, as in "ERR 13" for CDate("not a date"), with no
    // line; the out()-based tests further down append the line.
    const char* expected;  // "TypeName:text" or "ERR n"
};

// GoogleTest finds this overload by argument-dependent lookup, so a failing row is printed as its
// expression instead of as raw struct bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.expr; }

// Every INSTANTIATE_TEST_SUITE_P below feeds its rows to the single Evaluate test, giving one test
// per row.
class Library : public VbTest, public ::testing::WithParamInterface<Case> {};

TEST_P(Library, Evaluate) {
    // The expression is streamed too, so the failure message names the input and not just the row
    // index.
    EXPECT_EQ(value(GetParam().expr), GetParam().expected) << GetParam().expr;
}

// A date serial counts days from day 0, which prints as a time alone (CDate(0) is 12:00:00 AM),
// and its fraction is the time of day. CDate(1.5) is one day on, 12/31/1899, plus half a day,
// noon. For a negative serial the fraction still counts forward in the day: CDate(-1.25) is day
// -1, 12/29/1899, at a quarter day, 6:00 AM, checked again by the Day/Hour/Weekday row as 29, 6
// and 6. DateSerial rolls over (month 14 of 2024 is 2/1/2025), while DateAdd by months clamps 1/31
// to 2/29.
INSTANTIATE_TEST_SUITE_P(Dates, Library, ::testing::Values(
    Case{"#1/15/2024#", "Date:1/15/2024"},
    Case{"#1/15/2024 13:30#", "Date:1/15/2024 1:30:00 PM"},
    Case{"#12:30:00 PM#", "Date:12:30:00 PM"},
    Case{"CDate(0)", "Date:12:00:00 AM"},
    Case{"CDate(1.5)", "Date:12/31/1899 12:00:00 PM"},
    Case{"CDate(-1.25)", "Date:12/29/1899 6:00:00 AM"},
    Case{"CDate(\"January 15, 2024 1:30 PM\")", "Date:1/15/2024 1:30:00 PM"},
    Case{"CDate(\"2024-01-15\")", "Date:1/15/2024"},
    Case{"CDate(\"15-Jan-2024\")", "Date:1/15/2024"},
    Case{"CDate(\"13/1/2024\")", "Date:1/13/2024"},
    Case{"CDate(\"not a date\")", "ERR 13"},
    Case{"CDate(Null)", "ERR 94"},
    Case{"CDate(1E10)", "ERR 6"},
    Case{"IsDate(\"2/29/2024\")", "Boolean:True"},
    Case{"IsDate(\"2/30/2024\")", "Boolean:False"},
    Case{"IsDate(#1/1/2000#)", "Boolean:True"},
    Case{"IsDate(5)", "Boolean:False"},
    Case{"IsDate(Null)", "Boolean:False"},
    Case{"DateSerial(2024, 14, 1)", "Date:2/1/2025"},
    Case{"DateSerial(24, 1, 0)", "Date:12/31/2023"},
    Case{"DateSerial(99, 3, 1)", "Date:3/1/1999"},
    Case{"DateSerial(2024, 1, 1) - DateSerial(2023, 1, 1)", "Double:365"},
    Case{"DateSerial(10000, 1, 1)", "ERR 5"},
    Case{"TimeSerial(13, 61, 5)", "Date:2:01:05 PM"},
    Case{"TimeSerial(0, 0, 0)", "Date:12:00:00 AM"},
    Case{"DateAdd(\"m\", 1, #1/31/2024#)", "Date:2/29/2024"},
    Case{"DateAdd(\"yyyy\", -1, #2/29/2024#)", "Date:2/28/2023"},
    Case{"DateAdd(\"q\", 1, #11/30/2024#)", "Date:2/28/2025"},
    Case{"DateAdd(\"d\", 10, #12/25/2024#)", "Date:1/4/2025"},
    Case{"DateAdd(\"ww\", 2, #1/1/2024#)", "Date:1/15/2024"},
    Case{"DateAdd(\"h\", 25, #1/1/2024#)", "Date:1/2/2024 1:00:00 AM"},
    Case{"DateAdd(\"n\", -1, #1/1/2024#)", "Date:12/31/2023 11:59:00 PM"},
    Case{"DateAdd(\"s\", 90, #1/1/2024 10:00:00 AM#)", "Date:1/1/2024 10:01:30 AM"},
    Case{"DateAdd(\"x\", 1, #1/1/2024#)", "ERR 5"},
    Case{"DateDiff(\"d\", #1/1/2024#, #3/1/2024#)", "Long:60"},
    Case{"DateDiff(\"d\", #3/1/2024#, #1/1/2024#)", "Long:-60"},
    Case{"DateDiff(\"m\", #1/31/2024#, #2/1/2024#)", "Long:1"},
    Case{"DateDiff(\"yyyy\", #12/31/2023#, #1/1/2024#)", "Long:1"},
    Case{"DateDiff(\"q\", #3/31/2024#, #4/1/2024#)", "Long:1"},
    Case{"DateDiff(\"ww\", #1/1/2024#, #1/31/2024#)", "Long:4"},
    Case{"DateDiff(\"w\", #1/1/2024#, #1/31/2024#)", "Long:4"},
    Case{"DateDiff(\"h\", #1/1/2024 11:59 PM#, #1/2/2024#)", "Long:1"},
    Case{"DateDiff(\"n\", #1/1/2024 10:00#, #1/1/2024 11:30#)", "Long:90"},
    Case{"DateDiff(\"s\", #1/1/2024#, #1/1/2024 0:01:01#)", "Long:61"},
    Case{"DatePart(\"ww\", #1/15/2024#)", "Integer:3"},
    Case{"DatePart(\"ww\", #1/1/2022#, vbSunday, vbFirstFullWeek)", "Integer:52"},
    Case{"DatePart(\"y\", #12/31/2024#)", "Integer:366"},
    Case{"DatePart(\"q\", #8/1/2024#)", "Integer:3"},
    Case{"DatePart(\"w\", #1/15/2024#, vbMonday)", "Integer:1"},
    Case{"DatePart(\"w\", #1/15/2024#)", "Integer:2"},
    Case{"DatePart(\"h\", #1/15/2024 3:04:05 PM#)", "Integer:15"},
    Case{"DatePart(\"d\", \"1/15/2024\")", "Integer:15"},
    Case{"DateValue(\"1/15/2024 3:00 PM\")", "Date:1/15/2024"},
    Case{"TimeValue(\"1/15/2024 3:00 PM\")", "Date:3:00:00 PM"},
    Case{"MonthName(2) & MonthName(12, True)", "String:FebruaryDec"},
    Case{"MonthName(13)", "ERR 5"},
    Case{"WeekdayName(1) & WeekdayName(7, True)", "String:SundaySat"},
    Case{"WeekdayName(1, False, vbMonday)", "String:Monday"},
    Case{"WeekdayName(0)", "ERR 5"},
    Case{"Weekday(#1/15/2024#)", "Integer:2"},
    Case{"Weekday(#1/15/2024#, vbMonday)", "Integer:1"},
    Case{"Weekday(#1/15/2024#, 8)", "ERR 5"},
    Case{"Weekday(\"abc\")", "ERR 13"},
    Case{"IsNull(Weekday(Null))", "Boolean:True"},
    Case{"Year(\"1/15/2024\") & Month(#3/4/2005#) & Day(#3/4/2005#)", "String:202434"},
    Case{"Hour(#1:02:03 PM#) & Minute(#1:02:03 PM#) & Second(#1:02:03 PM#)", "String:1323"},
    Case{"Day(CDate(-1.25)) & \" \" & Hour(CDate(-1.25)) & \" \" & Weekday(CDate(-1.25))", "String:29 6 6"},
    Case{"#1/15/2024# + 1", "Date:1/16/2024"},
    Case{"#1/15/2024# - 1.5", "Date:1/13/2024 12:00:00 PM"},
    Case{"#1/15/2024# - #1/1/2024#", "Double:14"},
    Case{"#1/15/2024# > #1/1/2024#", "Boolean:True"},
    Case{"VarType(#1/1/2024#)", "Integer:7"}));

// CCur rounds to four places, so 1.23456 becomes 1.2346. Currency with Currency stays Currency,
// but adding a Double or dividing gives a Double. In Len(FormatNumber(1E300, 255)), 1E300 has 301
// integer digits, which take 100 group commas, then the point and 255 decimals: 301 + 100 + 1 +
// 255 = 657. A count of 256 places is out of range.
INSTANTIATE_TEST_SUITE_P(CurrencyAndFormats, Library, ::testing::Values(
    Case{"CCur(1.23456)", "Currency:1.2346"},
    Case{"VarType(CCur(1))", "Integer:6"},
    Case{"CCur(1) + 1", "Currency:2"},
    Case{"CCur(1.5) * CCur(2)", "Currency:3"},
    Case{"CCur(1) + 0.5", "Double:1.5"},
    Case{"CCur(10) / 4", "Double:2.5"},
    Case{"-CCur(2.5)", "Currency:-2.5"},
    Case{"CCur(\"abc\")", "ERR 13"},
    Case{"CCur(1E20)", "ERR 6"},
    Case{"CCur(Null)", "ERR 94"},
    Case{"FormatNumber(1234.567)", "String:1,234.57"},
    Case{"FormatNumber(.12,,,-1)", "String:0.12"},
    Case{"FormatNumber(0.12, 2, 0)", "String:.12"},
    Case{"FormatNumber(-1234.5, 1, , -1)", "String:(1,234.5)"},
    Case{"FormatNumber(1234.5, 0, , , 0)", "String:1235"},
    Case{"FormatNumber(-0.001, 2)", "String:0.00"},
    Case{"FormatNumber(\"abc\")", "ERR 13"},
    Case{"Len(FormatNumber(1E300, 255))", "Long:657"},
    Case{"FormatNumber(1, 256)", "ERR 5"},
    Case{"FormatCurrency(1234.5)", "String:$1,234.50"},
    Case{"FormatCurrency(-1234.5)", "String:($1,234.50)"},
    Case{"FormatPercent(0.1234)", "String:12.34%"},
    Case{"FormatPercent(-0.5, 0)", "String:-50%"},
    Case{"FormatDateTime(#1/15/2024 1:05:09 PM#)", "String:1/15/2024 1:05:09 PM"},
    Case{"FormatDateTime(#1/15/2024 1:05:09 PM#, vbLongDate)", "String:Monday, January 15, 2024"},
    Case{"FormatDateTime(#1/15/2024 1:05:09 PM#, vbShortDate)", "String:1/15/2024"},
    Case{"FormatDateTime(#1/15/2024 1:05:09 PM#, vbLongTime)", "String:1:05:09 PM"},
    Case{"FormatDateTime(#1/15/2024 1:05:09 PM#, vbShortTime)", "String:13:05"},
    Case{"FormatDateTime(#1/15/2024#, 9)", "ERR 5"}));

// The byte functions count two bytes per character: LenB("abc") is 6, "b" starts at byte 3, LeftB
// of 4 bytes is "ab", and MidB from byte 3 for 2 bytes is "b". Escape writes a character as two
// hex digits, so Chr(200) becomes %C8, and Unescape leaves the malformed %zz in place. SetLocale
// returns the locale that was in force, the same 1033 that GetLocale reports.
INSTANTIATE_TEST_SUITE_P(Misc, Library, ::testing::Values(
    Case{"GetLocale()", "Long:1033"},
    Case{"SetLocale(1031)", "Long:1033"},
    Case{"ScriptEngine", "String:VBScript"},
    Case{"ScriptEngineMajorVersion & \".\" & ScriptEngineMinorVersion", "String:5.8"},
    Case{"ScriptEngineBuildVersion > 0", "Boolean:True"},
    Case{"Escape(\"a b&c/d.e_f\")", "String:a%20b%26c/d.e_f"},
    Case{"Escape(Chr(200))", "String:%C8"},
    Case{"Unescape(\"a%20b%u0041%zz\")", "String:a bA%zz"},
    Case{"Unescape(Escape(\"x=1;y=2\"))", "String:x=1;y=2"},
    Case{"LenB(\"abc\")", "Long:6"},
    Case{"AscB(\"A\")", "Integer:65"},
    Case{"InStrB(\"abc\", \"b\")", "Long:3"},
    Case{"LeftB(\"abc\", 4)", "String:ab"},
    Case{"RightB(\"abc\", 2)", "String:c"},
    Case{"MidB(\"abc\", 3, 2)", "String:b"},
    Case{"ChrB(300)", "ERR 5"}));

// Whole programs go through out(), which reports a runtime error as its number and the line it
// stopped on.
TEST_F(VbTest, GetRefCallsTheProcedure) {
    EXPECT_EQ(out("Function Twice(n)\nTwice = n * 2\nEnd Function\nSet f = GetRef(\"Twice\")\nout = f(21)"), "42");
    // GetRef matches the name without regard to case, so "hello" finds Sub Hello, and naming g as
    // a statement runs it.
    EXPECT_EQ(out("Sub Hello()\nout = \"hi\"\nEnd Sub\nSet g = GetRef(\"hello\")\ng"), "hi");
    EXPECT_EQ(out("Set g = GetRef(\"Nothing_here\")"), "ERR 5 line 1");
    EXPECT_EQ(out("Function One(a)\nOne = a\nEnd Function\nSet f = GetRef(\"One\")\nx = f(1, 2)"), "ERR 450 line 5");
}

}  // namespace
}  // namespace gorvik::testing
