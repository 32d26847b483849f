#include "ui/script_highlighter.h"

#include <QSet>
#include <QTextBlock>
#include <QTextLayout>

namespace gorvik {

namespace {

// Built once, on the first call. VBScript words are lowered before the lookup, so the list is all
// lowercase.
const QSet<QString>& vbKeywords() {
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char* w : {"and",      "as",     "byref",  "byval",   "call",     "case",    "class",   "const",
                              "dim",      "do",     "each",   "else",    "elseif",   "empty",   "end",     "eqv",
                              "erase",    "error",  "exit",   "explicit", "false",   "for",     "function", "get",
                              "goto",     "if",     "imp",    "in",      "is",       "let",     "loop",    "me",
                              "mod",      "new",    "next",   "not",     "nothing",  "null",    "on",      "option",
                              "or",       "preserve", "private", "property", "public", "redim", "rem",     "resume",
                              "select",   "set",    "step",   "stop",    "sub",      "then",    "to",      "true",
                              "until",    "wend",   "while",  "with",    "xor",      "default", "randomize"})
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words;
}

// JScript words are looked up as written, so keywords match only in their exact case.
const QSet<QString>& jsKeywords() {
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char* w : {"break",  "case",   "catch",  "continue", "debugger", "default", "delete", "do",
                              "else",   "false",  "finally", "for",     "function", "if",      "in",     "instanceof",
                              "new",    "null",   "return", "switch",   "this",     "throw",   "true",   "try",
                              "typeof", "var",    "void",   "while",    "with",     "undefined", "let", "const"})
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words;
}

// $ counts as part of a word in both languages.
bool wordStart(QChar c) { return c.isLetter() || c == u'_' || c == u'$'; }
bool wordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// Length of a number at `i` (0: none): digits, a fraction, an exponent,
// and &H / 0x hexadecimal forms.
int numberLength(const QString& t, int i, bool jscript) {
    const int n = static_cast<int>(t.size());
    int j = i;
    // VBScript hex is &H, then hex digits, then an optional trailing &: &HFF& is 5 characters
    // long. &H with no digits still counts as a number of length 2.
    if (!jscript && j + 1 < n && t[j] == u'&' && (t[j + 1] == u'h' || t[j + 1] == u'H')) {
        j += 2;
        while (j < n && (t[j].isDigit() || QStringLiteral("abcdefABCDEF").contains(t[j]))) ++j;
        if (j < n && t[j] == u'&') ++j;
        return j - i;
    }
    if (jscript && j + 1 < n && t[j] == u'0' && (t[j + 1] == u'x' || t[j + 1] == u'X')) {
        j += 2;
        while (j < n && (t[j].isDigit() || QStringLiteral("abcdefABCDEF").contains(t[j]))) ++j;
        return j - i;
    }
    // A number starts with a digit, or with a point followed by a digit. So .5 is a number but a
    // lone point is not.
    if (!t[j].isDigit() && !(t[j] == u'.' && j + 1 < n && t[j + 1].isDigit())) return 0;
    while (j < n && t[j].isDigit()) ++j;
    if (j < n && t[j] == u'.') {
        ++j;
        while (j < n && t[j].isDigit()) ++j;
    }
    // The exponent is taken only when a digit follows the e or its sign. In 2e+x the number is
    // just 2, of length 1.
    if (j < n && (t[j] == u'e' || t[j] == u'E')) {
        int k = j + 1;
        if (k < n && (t[k] == u'+' || t[k] == u'-')) ++k;
        if (k < n && t[k].isDigit()) {
            j = k;
            while (j < n && t[j].isDigit()) ++j;
        }
    }
    return j - i;
}

}  // namespace

ScriptHighlighter::ScriptHighlighter(QTextDocument* document, bool jscript)
    : QSyntaxHighlighter(document), jscript_(jscript) {
    formats_[int(Kind::keyword)].setForeground(QColor(0, 0, 160));
    formats_[int(Kind::keyword)].setFontWeight(QFont::Bold);
    formats_[int(Kind::comment)].setForeground(QColor(0, 128, 0));
    formats_[int(Kind::comment)].setFontItalic(true);
    formats_[int(Kind::string)].setForeground(QColor(160, 0, 0));
    formats_[int(Kind::number)].setForeground(QColor(128, 0, 128));
    // Kinds 1 to 4 store their index as a user property for kindAt(). Plain (0) keeps a default
    // format and is never passed to mark().
    for (int k = 1; k < 5; ++k) formats_[k].setProperty(QTextFormat::UserProperty, k);
}

void ScriptHighlighter::setJScript(bool jscript) {
    if (jscript == jscript_) return;
    jscript_ = jscript;
    rehighlight();
}

// Returns the kind of the first format range on the block that covers the column. A column that no
// range covers is plain.
ScriptHighlighter::Kind ScriptHighlighter::kindAt(const QTextBlock& block, int column) {
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        if (column >= r.start && column < r.start + r.length)
            return static_cast<Kind>(r.format.property(QTextFormat::UserProperty).toInt());
    return Kind::plain;
}

void ScriptHighlighter::mark(int start, int length, Kind kind) { setFormat(start, length, formats_[int(kind)]); }

void ScriptHighlighter::highlightBlock(const QString& text) {
    if (jscript_) highlightJScript(text);
    else highlightVBScript(text);
}

void ScriptHighlighter::highlightVBScript(const QString& t) {
    // VBScript is highlighted without carrying anything to the next line, so every line ends in
    // state 0.
    setCurrentBlockState(0);
    const int n = static_cast<int>(t.size());
    for (int i = 0; i < n;) {
        const QChar c = t[i];
        // An apostrophe outside a string makes the rest of the line a comment.
        if (c == u'\'') {
            mark(i, n - i, Kind::comment);
            return;
        }
        if (c == u'"') {
            int j = i + 1;
            while (j < n) {
                if (t[j] == u'"') {
                    if (j + 1 < n && t[j + 1] == u'"') j += 2;  // a doubled quote is one quote
                    else break;
                } else {
                    ++j;
                }
            }
            // An unclosed string runs to the end of the line. For "a""b" the scan steps over the
            // doubled quote and marks all six characters.
            j = std::min(j + 1, n);
            mark(i, j - i, Kind::string);
            i = j;
            continue;
        }
        if (wordStart(c)) {
            int j = i;
            while (j < n && wordChar(t[j])) ++j;
            const QString word = t.mid(i, j - i).toLower();
            // Rem followed by a space or the end of the line starts a comment. The word is read
            // whole, so a longer word beginning with rem never matches here.
            if (word == u"rem" && (j == n || t[j].isSpace())) {
                mark(i, n - i, Kind::comment);
                return;
            }
            if (vbKeywords().contains(word)) mark(i, j - i, Kind::keyword);
            i = j;
            continue;
        }
        if (const int len = numberLength(t, i, false)) {
            mark(i, len, Kind::number);
            i += len;
            continue;
        }
        // Any other character, such as an operator or a space, is stepped over one at a time.
        ++i;
    }
}

void ScriptHighlighter::highlightJScript(const QString& t) {
    const int n = static_cast<int>(t.size());
    int i = 0;
    setCurrentBlockState(0);
    if (previousBlockState() == 1) {  // inside /* ... */ from an earlier line
        const int end = static_cast<int>(t.indexOf(QStringLiteral("*/")));
        if (end < 0) {
            mark(0, n, Kind::comment);
            setCurrentBlockState(1);
            return;
        }
        mark(0, end + 2, Kind::comment);
        i = end + 2;
    }
    while (i < n) {
        const QChar c = t[i];
        if (c == u'/' && i + 1 < n && t[i + 1] == u'/') {
            mark(i, n - i, Kind::comment);
            return;
        }
        if (c == u'/' && i + 1 < n && t[i + 1] == u'*') {
            const int end = static_cast<int>(t.indexOf(QStringLiteral("*/"), i + 2));
            if (end < 0) {
                mark(i, n - i, Kind::comment);
                setCurrentBlockState(1);
                return;
            }
            mark(i, end + 2 - i, Kind::comment);
            i = end + 2;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            int j = i + 1;
            while (j < n && t[j] != c) j += t[j] == u'\\' ? 2 : 1;
            j = std::min(j + 1, n);
            mark(i, j - i, Kind::string);
            i = j;
            continue;
        }
        if (wordStart(c)) {
            int j = i;
            while (j < n && wordChar(t[j])) ++j;
            if (jsKeywords().contains(t.mid(i, j - i))) mark(i, j - i, Kind::keyword);
            i = j;
            continue;
        }
        if (const int len = numberLength(t, i, true)) {
            mark(i, len, Kind::number);
            i += len;
            continue;
        }
        ++i;
    }
}

}  // namespace gorvik
