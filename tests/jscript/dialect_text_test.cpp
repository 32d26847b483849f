// The old dialect's text rewrite on its own: what it makes of hostile and
// odd program texts. Every line stays where it was; nothing takes long.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "scripting/jscript/dialect_text.h"

namespace gorvik::js102 {
namespace {

// Counts only '\n' characters, so a text with no newline counts 0 and "\r\n" counts once; the
// tests compare this count before and after the rewrite.
size_t lines(const std::string& s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')); }

// The texts stress the rewrite with very deep parentheses, thousands of unclosed @if or @set
// chains, 100000 commented commas, stray @end and @else, CR LF endings, embedded NULs and unclosed
// strings or patterns; the only check is the newline count, so dialectText must also return.
TEST(DialectText, HostileTextsKeepTheirLinesAndEnd) {
    std::string deep = "/*@cc_on @*/\n@if (";
    deep += std::string(100000, '(') + "1" + std::string(100000, ')') + ") x = 1; @end";
    std::string unclosed = "/*@cc_on @*/\n";
    for (int k = 0; k < 20000; ++k) unclosed += "@if (";
    std::string manyIfs = "/*@cc_on @*/\n";
    for (int k = 0; k < 20000; ++k) manyIfs += "@if (@_nosuch)\nskipped\n";
    std::string manySets = "/*@cc_on @*/";
    for (int k = 0; k < 20000; ++k) manySets += "@set @a = @a + (";
    std::string commas = "var a = [";
    for (int k = 0; k < 100000; ++k) commas += ", /*" + std::string(10, ' ') + "*/";
    const std::string texts[] = {
        deep,
        unclosed,
        manyIfs,
        manySets,
        commas + "];",
        "/*@cc_on @*/ @end @elif @else @end",
        "/*@cc_on @*/ @if (@_win32) /*@ @if (1) @end @*/ @end",
        "/*@cc_on @*/\r\n@if (0)\r\nskipped\r\n\xE2\x80\xA8more\n@end",
        "/*@cc_on @set @ = 1 @set @x @set",
        [] {
            // sizeof counts the final terminator, so subtracting 1 drops only that and keeps the
            // embedded NULs; building from the bare pointer would stop at the first NUL.
            static const char withNuls[] = "/*@cc_on\0 @if (\0) \0 @end";
            return std::string(withNuls, sizeof withNuls - 1);
        }(),
        "'unclosed string\n\"another\n`template\n\n",
        "/[unclosed class\n/unclosed regex\n",
        "@@@@@@@@ /*@ /*@ @*/ @*/ //@cc_on\n@x @_jscript @_jscript_version",
    };
    for (const std::string& text : texts) {
        // Only the first 60 characters are traced, so failures on the 100000-character inputs stay
        // readable.
        SCOPED_TRACE(text.substr(0, 60));
        const std::string out = dialectText(text);
        EXPECT_EQ(lines(out), lines(text));
    }
}

TEST(DialectText, BranchesNotTakenAreBlankedLineForLine) {
    const std::string text = "/*@cc_on @*/\n@if (@_jscript_version < 5)\n  old();\n  older();\n@else\n  now();\n@end";
    const std::string out = dialectText(text);
    EXPECT_EQ(lines(out), lines(text));
    EXPECT_EQ(out.find("old"), std::string::npos) << out;
    EXPECT_NE(out.find("now();"), std::string::npos) << out;
    // The taken branch keeps its line.
    EXPECT_EQ(lines(out.substr(0, out.find("now();"))), 5u);
}

// None of these texts turns @cc_on on outside a string or comment, so each must come back byte for
// byte, including "/,]/", a pattern rather than a trailing comma.
TEST(DialectText, OrdinaryProgramsComeBackUnchanged) {
    const std::string texts[] = {
        "function Core() { var a = [1, 2]; return a[0] / 2 / 1; }",
        "var s = '@cc_on /*@ x @*/'; // @if (@_jscript)\n/* @if */ var r = /,]/g;",
        "var o = {a: 1, b: [2, 3]}; if (a < b) { c = d / e; }",
    };
    for (const std::string& text : texts) EXPECT_EQ(dialectText(text), text);
}

}  // namespace
}  // namespace gorvik::js102
