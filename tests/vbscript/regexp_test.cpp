// New RegExp: patterns, flags, Test/Execute/Replace, the result objects,
// errors, and the bounds (time budget, pattern size) that keep a robot's
// regular expression from hanging or exhausting the program.
#include "vb_fixture.h"

namespace gorvik::testing {
namespace {

struct ReCase {
    // Also used as the test's name suffix, so it must be unique and made only of letters, digits
    // and underscores.
    const char* name;
    const char* pattern;
    const char* flags;    // any of "g", "i", "m"
    const char* call;     // VBScript expression using re and s
    // Spliced inside a VBScript string literal, so a row can close the quotes and join in vbLf, as
    // dot_not_newline does.
    const char* subject;
    const char* expected;
};

// Prints a case by its name in GoogleTest output.
void PrintTo(const ReCase& c, std::ostream* os) { *os << c.name; }

class RegExpObject : public VbTest {
protected:
    // The base setup runs first so that host is prepared before the Join2 and Subs helpers are
    // added; ASSERT_TRUE stops the test if addCode fails.
    void SetUp() override {
        VbTest::SetUp();
        // Helpers the table uses: the matches joined by "|" and a match with its submatches.
        ASSERT_TRUE(host.addCode(
            "Function Join2(ms)\nDim m, t\nFor Each m In ms\nIf t <> \"\" Then t = t & \"|\"\nt = t & m.Value\nNext\nJoin2 = t\nEnd Function\n"
            "Function Subs(m)\nDim k, t\nFor k = 0 To m.SubMatches.Count - 1\nIf k > 0 Then t = t & \",\"\n"
            "t = t & m.SubMatches(k)\nNext\nSubs = m.Value & \":\" & t\nEnd Function"));
    }
};

class RegExps : public RegExpObject, public ::testing::WithParamInterface<ReCase> {};

TEST_P(RegExps, Run) {
    const ReCase& c = GetParam();
    std::string flags = c.flags;
    // Each flag letter sets its own property to True and leaves it False otherwise. The C++ escape
    // \\d reaches VBScript as \d, and inside a VBScript string the backslash is an ordinary
    // character.
    std::string program = "Set re = New RegExp\nre.Pattern = \"" + std::string(c.pattern) + "\"\n" +
                          "re.Global = " + (flags.find('g') != std::string::npos ? "True" : "False") + "\n" +
                          "re.IgnoreCase = " + (flags.find('i') != std::string::npos ? "True" : "False") + "\n" +
                          "re.Multiline = " + (flags.find('m') != std::string::npos ? "True" : "False") + "\n" +
                          "s = \"" + c.subject + "\"\nout = " + c.call;
    // The assembled program is printed on failure, showing the pattern and subject after splicing.
    EXPECT_EQ(out(program), c.expected) << program;
}

// Names each instantiated test after its case instead of by number.
std::string reName(const ::testing::TestParamInfo<ReCase>& info) { return info.param.name; }

// All match values joined by "|" through the Join2 helper added in SetUp.
const char* kList = "Join2(re.Execute(s))";

// In counted, \d{2,3} takes at most three digits per match, so 1234 gives 123 and 12345 gives 123
// then 45, while a lone 1 is too short. In empty_matches, x* matches empty before each letter and
// at the end, so abc becomes -a-b-c-.
INSTANTIATE_TEST_SUITE_P(Patterns, RegExps, ::testing::Values(
    ReCase{"literal", "abc", "", "re.Test(s)", "xxabcxx", "True"},
    ReCase{"literal_missing", "abd", "", "re.Test(s)", "xxabcxx", "False"},
    ReCase{"ignore_case", "ABC", "i", "re.Test(s)", "xxabcxx", "True"},
    ReCase{"case_sensitive", "ABC", "", "re.Test(s)", "xxabcxx", "False"},
    ReCase{"class_and_plus", "[0-9]+", "g", kList, "a1b22c333", "1|22|333"},
    ReCase{"negated_class", "[^a-c]+", "g", kList, "abxyzcab", "xyz"},
    ReCase{"class_escapes", "[\\d_]+", "g", kList, "a1_2b", "1_2"},
    ReCase{"shorthands", "\\w+\\s\\d", "", kList, "!! ab 7", "ab 7"},
    ReCase{"dot_not_newline", "a.c", "g", kList, "abc a\" & vbLf & \"c", "abc"},
    ReCase{"alternation", "cat|dog|bird", "g", kList, "dog cat bird", "dog|cat|bird"},
    ReCase{"alternation_in_group", "(a|ab)(c|bcd)(d*)", "", "Subs(re.Execute(s)(0))", "abcd", "abcd:a,bcd,"},
    ReCase{"greedy", "a.*b", "", kList, "aXbYb", "aXbYb"},
    ReCase{"lazy", "a.*?b", "", kList, "aXbYb", "aXb"},
    ReCase{"counted", "\\d{2,3}", "g", kList, "1 12 1234 12345", "12|123|123|45"},
    ReCase{"counted_exact", "x{3}", "g", kList, "xxxxxxx", "xxx|xxx"},
    ReCase{"optional", "colou?r", "g", kList, "color colour", "color|colour"},
    ReCase{"anchors", "^ab|cd$", "g", kList, "ab cd ab cd", "ab|cd"},
    ReCase{"multiline_anchors", "^\\w+$", "gm", kList, "one\" & vbLf & \"two", "one|two"},
    ReCase{"word_boundary", "\\bon\\b", "g", "re.Replace(s, \"#\")", "on one upon on", "# one upon #"},
    ReCase{"lookahead", "\\d+(?=px)", "g", kList, "10px 20em 30px", "10|30"},
    ReCase{"negative_lookahead", "\\b\\d+\\b(?!px)", "g", kList, "10px 20 em 30", "20|30"},
    ReCase{"backreference", "(\\w)\\1", "g", kList, "aabbcd", "aa|bb"},
    ReCase{"non_capturing", "(?:ab)+(c)", "", "Subs(re.Execute(s)(0))", "ababc", "ababc:c"},
    ReCase{"unmatched_group_is_empty", "(a)|(b)", "", "TypeName(re.Execute(s)(0).SubMatches(0))", "b", "Empty"},
    ReCase{"hex_escape", "\\x41\\u0042", "", "re.Test(s)", "xAB", "True"},
    ReCase{"first_index_and_length", "b+", "", "re.Execute(s)(0).FirstIndex & \",\" & re.Execute(s)(0).Length", "aabbbc", "2,3"},
    ReCase{"count_non_global", "a", "", "re.Execute(s).Count", "aaa", "1"},
    ReCase{"count_global", "a", "g", "re.Execute(s).Count", "aaa", "3"},
    ReCase{"empty_matches", "x*", "g", "re.Replace(s, \"-\")", "abc", "-a-b-c-"},
    ReCase{"replace_first_only", "o", "", "re.Replace(s, \"0\")", "foo", "f0o"},
    ReCase{"replace_groups", "(\\w+)@(\\w+)", "g", "re.Replace(s, \"$2 at $1\")", "joe@site ann@web", "site at joe web at ann"},
    ReCase{"replace_specials", "b", "", "re.Replace(s, \"[$&|$`|$'|$$]\")", "abc", "a[b|a|c|$]c"},
    ReCase{"empty_loop_ends", "(a*)*b", "", "re.Test(s)", "aab", "True"},
    ReCase{"bad_group", "(ab", "", "re.Test(s)", "ab", "ERR 5020 line 7"},
    ReCase{"bad_class", "[ab", "", "re.Test(s)", "ab", "ERR 5019 line 7"},
    ReCase{"bad_quantifier", "*a", "", "re.Test(s)", "ab", "ERR 5018 line 7"},
    ReCase{"bad_range", "[z-a]", "", "re.Test(s)", "ab", "ERR 5021 line 7"},
    ReCase{"stray_paren", "a)", "", "re.Test(s)", "ab", "ERR 5017 line 7"}),
    reName);

// Default property values, the interface names TypeName reports for the object and its results,
// and the errors for a missing match, an unknown member and a missing argument.
TEST_F(RegExpObject, PropertiesAndTypes) {
    EXPECT_EQ(out("Set re = New RegExp\nout = TypeName(re) & re.Global & re.IgnoreCase & re.Multiline & \"[\" & re.Pattern & \"]\""),
              "IRegExp2FalseFalseFalse[]");
    EXPECT_EQ(out("Set re = New RegExp\nre.Pattern = \"a\"\nSet ms = re.Execute(\"a\")\n"
                  "out = TypeName(ms) & \" \" & TypeName(ms(0)) & \" \" & TypeName(ms.Item(0).SubMatches)"),
              "IMatchCollection2 IMatch2 ISubMatches");
    EXPECT_EQ(out("Set re = New RegExp\nre.Pattern = \"a\"\nx = re.Execute(\"b\")(0)"), "ERR 5 line 3");
    EXPECT_EQ(out("Set re = New RegExp\nre.Nope = 1"), "ERR 438 line 2");
    EXPECT_EQ(out("Set re = New RegExp\nx = re.Test()"), "ERR 450 line 2");
    // A class of the program's own named RegExp wins.
    EXPECT_EQ(out("Class RegExp\nPublic Pattern\nEnd Class\nSet r = New RegExp\nout = TypeName(r)"), "RegExp");
}

TEST_F(RegExpObject, LongInputsStayWithinBounds) {
    // A long subject: no native recursion, however long the match.
    EXPECT_EQ(out("Set re = New RegExp\nre.Pattern = \"(a|b)*c\"\ns = String(200000, \"a\") & \"c\"\nout = re.Test(s)"), "True");
    // A pattern longer than the cap is refused.
    EXPECT_EQ(out("Set re = New RegExp\nre.Pattern = String(5000, \"a\")"), "ERR 5017 line 2");
    // Too many matches from one Execute.
    EXPECT_EQ(out("Set re = New RegExp\nre.Global = True\nSet ms = re.Execute(String(300000, \"a\"))"), "ERR 7 line 3");
    // Counted repetition past its cap.
    EXPECT_EQ(out("Set re = New RegExp\nre.Pattern = \"a{5000}\"\nx = re.Test(\"a\")"), "ERR 5017 line 3");
}

TEST_F(RegExpObject, CatastrophicPatternEndsAtTheTimeBudget) {
    // Sets a short budget before the program is added, so the runaway Test is stopped.
    host.setTimeout(300);
    // (a*)* can split the forty a's in exponentially many ways before the c makes the match fail,
    // so only the budget ends the search, and addCode returns false.
    EXPECT_FALSE(host.addCode("Set re = New RegExp\nre.Pattern = \"(a*)*b\"\nx = re.Test(String(40, \"a\") & \"c\")"));
    // The timeout surfaces as an ordinary error whose description host.error() carries.
    EXPECT_EQ(host.error().description, "Script timed out");
}

}  // namespace
}  // namespace gorvik::testing
