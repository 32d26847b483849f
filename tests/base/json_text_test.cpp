// The one JSON string writer: every character that needs escaping, text
// from the game (Latin-1) and from the system (UTF-8, possibly broken), and
// output that Qt's JSON reader reads back as the same characters.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "base/json_text.h"

using namespace gorvik;

namespace {

// What a JSON reader makes of the written string.
QString readBack(const std::string& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString("[" + json + "]"), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json << ": " << error.errorString().toStdString();
    return doc.array().at(0).toString();
}

bool wellFormedUtf8(const std::string& s) {
    return QString::fromUtf8(s).toUtf8() == QByteArray::fromStdString(s);
}

}  // namespace

TEST(JsonText, EveryControlCharacterQuoteAndBackslashIsEscaped) {
    for (int c = 0; c < 0x20; ++c) {
        const std::string text(1, static_cast<char>(c));
        std::string expected;
        if (c == '\n') expected = "\"\\n\"";
        else if (c == '\r') expected = "\"\\r\"";
        else if (c == '\t') expected = "\"\\t\"";
        else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\"\\u%04x\"", c);
            expected = buf;
        }
        for (TextFrom from : {TextFrom::latin1, TextFrom::utf8})
            for (JsonOut as : {JsonOut::utf8, JsonOut::ascii}) {
                const std::string json = jsonString(text, from, as);
                EXPECT_EQ(json, expected) << c;
                EXPECT_EQ(readBack(json), QString(QChar(c))) << c;
            }
    }
    const struct {
        std::string text, json;
    } cases[] = {
        {"", "\"\""},
        {"\"", "\"\\\"\""},
        {"\\", "\"\\\\\""},
        {"\x7f", "\"\\u007f\""},
        {"a\"b\\c/d", "\"a\\\"b\\\\c/d\""},
        {"say \"hi\"\r\n", "\"say \\\"hi\\\"\\r\\n\""},
        {std::string("nul\0byte", 8), "\"nul\\u0000byte\""},
    };
    for (const auto& c : cases) {
        const std::string json = jsonString(c.text, TextFrom::latin1);
        EXPECT_EQ(json, c.json);
        EXPECT_EQ(readBack(json), QString::fromLatin1(c.text.data(), static_cast<qsizetype>(c.text.size())));
    }
}

TEST(JsonText, GameTextIsLatin1) {
    const struct {
        std::string text, utf8, ascii;
    } cases[] = {
        {"Caf\xe9", "\"Caf\xc3\xa9\"", "\"Caf\\u00e9\""},
        {"\x80\x9f\xa0\xff", "\"\xc2\x80\xc2\x9f\xc2\xa0\xc3\xbf\"", "\"\\u0080\\u009f\\u00a0\\u00ff\""},
        // Bytes that would be UTF-8 are still Latin-1 characters each.
        {"\xc3\xa9", "\"\xc3\x83\xc2\xa9\"", "\"\\u00c3\\u00a9\""},
    };
    for (const auto& c : cases) {
        const QString expected = QString::fromLatin1(c.text.data(), static_cast<qsizetype>(c.text.size()));
        const std::string utf8 = jsonString(c.text, TextFrom::latin1);
        const std::string ascii = jsonString(c.text, TextFrom::latin1, JsonOut::ascii);
        EXPECT_EQ(utf8, c.utf8);
        EXPECT_EQ(ascii, c.ascii);
        EXPECT_EQ(readBack(utf8), expected);
        EXPECT_EQ(readBack(ascii), expected);
    }
}

// Names from the system are UTF-8 where they are well-formed; any other byte
// stands for its Latin-1 character, so the output is always well-formed.
TEST(JsonText, SystemTextIsUtf8AndBrokenBytesAreLatin1) {
    const struct {
        std::string text;
        std::u16string chars;  // what a reader gets
        std::string ascii;
    } cases[] = {
        {"r\xc3\xa9sum\xc3\xa9", u"r\u00e9sum\u00e9", "\"r\\u00e9sum\\u00e9\""},
        {"\xe2\x82\xac", u"\u20ac", "\"\\u20ac\""},
        {"\xf0\x9f\x99\x82", u"\U0001F642", "\"\\ud83d\\ude42\""},
        {"\xf4\x8f\xbf\xbf", u"\U0010FFFF", "\"\\udbff\\udfff\""},
        {"a\xe9z", u"a\u00e9z", "\"a\\u00e9z\""},                     // Latin-1 file name
        {"\x80", u"\u0080", "\"\\u0080\""},                           // lone continuation byte
        {"\xc0\x80", u"\u00c0\u0080", "\"\\u00c0\\u0080\""},          // overlong NUL
        {"\xe0\x80\xaf", u"\u00e0\u0080\u00af", "\"\\u00e0\\u0080\\u00af\""},  // overlong '/'
        {"\xed\xa0\x80", u"\u00ed\u00a0\u0080", "\"\\u00ed\\u00a0\\u0080\""},  // a surrogate
        {"\xf4\x90\x80\x80", u"\u00f4\u0090\u0080\u0080", "\"\\u00f4\\u0090\\u0080\\u0080\""},  // past U+10FFFF
        {"\xf5\x80", u"\u00f5\u0080", "\"\\u00f5\\u0080\""},
        {"\xe2\x82", u"\u00e2\u0082", "\"\\u00e2\\u0082\""},           // cut short at the end
        {"\xe2\x82x", u"\u00e2\u0082x", "\"\\u00e2\\u0082x\""},        // cut short before ASCII
        {"\xc3\"", u"\u00c3\"", "\"\\u00c3\\\"\""},                     // a quote is never swallowed
        {"\xc3\\", u"\u00c3\\", "\"\\u00c3\\\\\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ascii);
        const QString expected = QString::fromStdU16String(c.chars);
        const std::string utf8 = jsonString(c.text, TextFrom::utf8);
        const std::string ascii = jsonString(c.text, TextFrom::utf8, JsonOut::ascii);
        EXPECT_TRUE(wellFormedUtf8(utf8)) << utf8;
        EXPECT_EQ(ascii, c.ascii);
        EXPECT_EQ(readBack(utf8), expected);
        EXPECT_EQ(readBack(ascii), expected);
    }
}

TEST(JsonText, CharsAreTheStringWithoutItsQuotes) {
    std::string out = "x";
    appendJsonChars(out, "a\"\xe9", TextFrom::latin1);
    EXPECT_EQ(out, "xa\\\"\xc3\xa9");
    appendJsonString(out, "b", TextFrom::utf8);
    EXPECT_EQ(out, "xa\\\"\xc3\xa9\"b\"");
}
