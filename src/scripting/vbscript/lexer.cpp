/*
 * Turns VBScript source text into a flat token vector in one left-to-right pass. tokenize builds a
 * Lexer whose run loop skips blanks and line continuations, then picks one scanner by the next
 * character: name, bracketed name, decimal, radix number, date, string or punctuation. Each
 * scanner advances the shared cursor p_ and fills one Token. Every token goes through push, which
 * merges adjacent statement separators, and the stream always ends with an EndOfStatement marked
 * as a newline followed by a token of kind End. Malformed input throws CompileError carrying a
 * number, the text from compileErrorText and the current line.
 */
#include "scripting/vbscript/lexer.h"

#include "scripting/vbscript/dates.h"

#include <cmath>
#include <cstdlib>
#include <unordered_map>

namespace gorvik::vbs {

// Maps a compile error number to its message; any number not listed falls to "Syntax error", so
// callers never get a null pointer.
const char* compileErrorText(int number) {
    switch (number) {
    case 1002: return "Syntax error";
    case 1005: return "Expected '('";
    case 1006: return "Expected ')'";
    case 1010: return "Expected identifier";
    case 1011: return "Expected '='";
    case 1012: return "Expected 'If'";
    case 1013: return "Expected 'To'";
    case 1014: return "Expected 'End'";
    case 1015: return "Expected 'Function'";
    case 1016: return "Expected 'Sub'";
    case 1017: return "Expected 'Then'";
    case 1018: return "Expected 'Wend'";
    case 1019: return "Expected 'Loop'";
    case 1020: return "Expected 'Next'";
    case 1021: return "Expected 'Case'";
    case 1022: return "Expected 'Select'";
    case 1023: return "Expected expression";
    case 1024: return "Expected statement";
    case 1025: return "Expected end of statement";
    case 1026: return "Expected integer constant";
    case 1027: return "Expected 'While' or 'Until'";
    case 1028: return "Expected 'While', 'Until' or end of statement";
    case 1029: return "Expected 'With'";
    case 1030: return "Identifier too long";
    case 1031: return "Invalid number";
    case 1032: return "Invalid character";
    case 1033: return "Unterminated string constant";
    case 1037: return "Invalid use of 'Me' keyword";
    case 1039: return "Invalid 'exit' statement";
    case 1040: return "Invalid 'for' loop control variable";
    case 1041: return "Name redefined";
    case 1045: return "Expected literal constant";
    case 1046: return "Expected 'In'";
    case 1047: return "Expected 'Class'";
    case 1048: return "Must be defined inside a Class";
    case 1049: return "Expected Let or Set or Get in property declaration";
    case 1050: return "Expected 'Property'";
    case 1052: return "Cannot have multiple default property/method in a Class";
    case 1053: return "Class initialize or terminate do not have arguments";
    case 1054: return "Property set or let must have at least one argument";
    case 1057: return "'Default' must also be declared 'Public'";
    case 1058: return "'Default' can only be on Property Get";
    case 28: return "Out of stack space";
    default: return "Syntax error";
    }
}

namespace {

// Built once on first call. Keys are lower case, so lookups must use lowered text, as ident does;
// the string_view keys refer to string literals, which live for the whole program.
const std::unordered_map<std::string_view, Kw>& keywords() {
    static const std::unordered_map<std::string_view, Kw> table = {
        {"and", Kw::And}, {"byref", Kw::ByRef}, {"byval", Kw::ByVal}, {"call", Kw::Call},
        {"case", Kw::Case}, {"class", Kw::Class}, {"const", Kw::Const}, {"default", Kw::Default},
        {"dim", Kw::Dim}, {"do", Kw::Do}, {"each", Kw::Each}, {"else", Kw::Else},
        {"elseif", Kw::ElseIf}, {"empty", Kw::Empty}, {"end", Kw::End}, {"eqv", Kw::Eqv},
        {"erase", Kw::Erase}, {"error", Kw::Error}, {"exit", Kw::Exit}, {"explicit", Kw::Explicit},
        {"false", Kw::False}, {"for", Kw::For}, {"function", Kw::Function}, {"get", Kw::Get},
        {"goto", Kw::GoTo}, {"if", Kw::If}, {"imp", Kw::Imp}, {"in", Kw::In}, {"is", Kw::Is},
        {"let", Kw::Let}, {"loop", Kw::Loop}, {"me", Kw::Me}, {"mod", Kw::Mod}, {"new", Kw::New},
        {"next", Kw::Next}, {"not", Kw::Not}, {"nothing", Kw::Nothing}, {"null", Kw::Null},
        {"on", Kw::On}, {"option", Kw::Option}, {"or", Kw::Or}, {"preserve", Kw::Preserve},
        {"private", Kw::Private}, {"property", Kw::Property}, {"public", Kw::Public},
        {"redim", Kw::ReDim}, {"resume", Kw::Resume}, {"select", Kw::Select}, {"set", Kw::Set},
        {"step", Kw::Step}, {"sub", Kw::Sub}, {"then", Kw::Then}, {"to", Kw::To}, {"true", Kw::True},
        {"until", Kw::Until}, {"wend", Kw::Wend}, {"while", Kw::While}, {"with", Kw::With},
        {"xor", Kw::Xor},
    };
    return table;
}

// ASCII-only tests: bytes outside A-Z and a-z, such as those above 127, are not letters here and
// reach punct, which rejects them.
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Lowers only A-Z and returns every other byte unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Single-use scanner: p_ is the cursor into s_, line_ the current line, and toks_ the output that
// run() moves out at the end.
class Lexer {
public:
    // Both the text and the budget are held by reference, so they must outlive the Lexer.
    Lexer(std::string_view t, CallBudget& limits) : s_(t), limits_(limits) {}

    std::vector<Token> run() {
        while (true) {
            // Called once per loop pass, so the budget is consulted in step with the text
            // consumed, comments and separators included.
            limits_.pace();
            bool space = skipBlanks();
            if (p_ >= s_.size()) break;
            char c = s_[p_];
            Token tok;
            tok.line = line_;
            // A token reached across a line continuation does not count as spaced, even when
            // blanks surround the underscore.
            tok.spaceBefore = space && !continued_;
            // Line ends and ':' all become EndOfStatement; only real line ends set newline and
            // advance line_, so "a = 1 : b = 2" stays on one line.
            if (c == '\n' || c == '\r' || c == ':') {
                if (c == '\r' && p_ + 1 < s_.size() && s_[p_ + 1] == '\n') ++p_;
                ++p_;
                tok.kind = Tok::EndOfStatement;
                tok.newline = c != ':';
                if (c != ':') ++line_;
                push(std::move(tok));
                continue;
            }
            // A quote comment runs up to the line end but leaves the break itself, which the next
            // pass turns into an EndOfStatement.
            if (c == '\'') { skipComment(); continue; }
            // ident marks Rem with kind End; like a quote comment, the rest of the line is skipped
            // and nothing is pushed.
            if (isAlpha(c)) { ident(tok); if (tok.kind == Tok::End) { skipComment(); continue; } }
            else if (c == '[') bracketed(tok);
            else if (isDigit(c) || (c == '.' && p_ + 1 < s_.size() && isDigit(s_[p_ + 1]))) decimal(tok);
            else if (c == '&' && radixFollows()) radix(tok);
            else if (c == '#') dateLiteral(tok);
            else if (c == '"') string(tok);
            else punct(tok);
            push(std::move(tok));
        }
        // A closing separator is forced, then merged by push if the text already ended with one,
        // so the last statement is always terminated; the final End token bypasses push.
        Token end;
        end.line = line_;
        end.kind = Tok::EndOfStatement;
        end.newline = true;
        push(std::move(end));
        Token eof;
        eof.line = line_;
        toks_.push_back(std::move(eof));
        return std::move(toks_);
    }

private:
    // The line reported is line_ at the moment of failure, which already counts any continuation
    // lines joined before it.
    [[noreturn]] void fail(int number) { throw CompileError{number, compileErrorText(number), line_}; }

    void push(Token&& t) {
        // Collapse runs of separators: the parser sees one per gap.
        if (t.kind == Tok::EndOfStatement && !toks_.empty() && toks_.back().kind == Tok::EndOfStatement) {
            // A merged ':' and line break count as a line break whichever came first: both ":\n"
            // and "\n:" leave newline set.
            if (t.newline) toks_.back().newline = true;
            return;
        }
        toks_.push_back(std::move(t));
    }

    // Skips spaces, tabs and line continuations; true when it skipped any.
    bool skipBlanks() {
        size_t start = p_;
        // Reset on every call so it reports only this run of blanks.
        continued_ = false;
        while (p_ < s_.size()) {
            char c = s_[p_];
            if (c == ' ' || c == '\t' || c == '\f' || c == '\v') { ++p_; continue; }
            if (c == '_') {
                // "_" then blanks then a line end joins the lines.
                size_t q = p_ + 1;
                while (q < s_.size() && (s_[q] == ' ' || s_[q] == '\t')) ++q;
                // Example: "x = 1 + _  \r\n 2" joins into one statement; the CRLF is consumed as
                // one break and line_ still advances, so later errors report the right line.
                if (q < s_.size() && (s_[q] == '\n' || s_[q] == '\r')) {
                    if (s_[q] == '\r' && q + 1 < s_.size() && s_[q + 1] == '\n') ++q;
                    p_ = q + 1;
                    ++line_;
                    continued_ = true;
                    continue;
                }
                // An underscore followed only by blanks up to the end of text is dropped; any
                // other underscore stops the skip and later fails in punct with Invalid character.
                if (q >= s_.size()) { p_ = q; continue; }
            }
            break;
        }
        return p_ != start;
    }

    // Stops before the line break so run() still emits the separator for it; at the end of text it
    // just stops.
    void skipComment() {
        while (p_ < s_.size() && s_[p_] != '\n' && s_[p_] != '\r') ++p_;
    }

    // Identifier or keyword; "Rem" starts a comment (tok.kind left End).
    void ident(Token& tok) {
        size_t b = p_;
        while (p_ < s_.size() && (isAlpha(s_[p_]) || isDigit(s_[p_]) || s_[p_] == '_')) ++p_;
        // Names over 255 characters fail with Identifier too long after the whole name has been
        // consumed.
        if (p_ - b > 255) fail(1030);
        tok.text.resize(p_ - b);
        // text holds the lowered name for keyword lookup and name matching; raw keeps the spelling
        // as written.
        for (size_t k = b; k < p_; ++k) tok.text[k - b] = lower(s_[k]);
        tok.raw.assign(s_.substr(b, p_ - b));
        // Rem right after a dot is a member name, as in obj.Rem, not a comment.
        if (tok.text == "rem" && !(toks_.size() && toks_.back().kind == Tok::Dot)) {
            tok.kind = Tok::End;
            return;
        }
        tok.kind = Tok::Ident;
        auto it = keywords().find(tok.text);
        // A matched keyword keeps kind Ident and only gains kw; names not in the table keep kw
        // None.
        if (it != keywords().end()) tok.kw = it->second;
    }

    // Any characters except ']' and line breaks may sit between the brackets, and the result never
    // gets a keyword code, so [If] is an ordinary name; raw stays empty. A missing ']' on the same
    // line fails with Invalid character, and "[]" gives an empty name.
    void bracketed(Token& tok) {
        size_t b = ++p_;
        while (p_ < s_.size() && s_[p_] != ']' && s_[p_] != '\n' && s_[p_] != '\r') ++p_;
        if (p_ >= s_.size() || s_[p_] != ']') fail(1032);
        if (p_ - b > 255) fail(1030);
        tok.kind = Tok::Ident;
        tok.text.resize(p_ - b);
        for (size_t k = b; k < p_; ++k) tok.text[k - b] = lower(s_[k]);
        ++p_;
    }

    // Reads digits, an optional fraction and an optional exponent, then picks the narrowest type:
    // "123" is Integer, "40000" Long, and "3000000000", "1.0" and "2e3" Double. An 'e' without
    // digits after its optional sign is not part of the number, and since no letter or '_' may
    // follow a number, "1e", "12abc" and "3_" fail with Syntax error.
    void decimal(Token& tok) {
        size_t b = p_;
        bool real = false;
        while (p_ < s_.size() && isDigit(s_[p_])) ++p_;
        if (p_ < s_.size() && s_[p_] == '.') {
            real = true;
            ++p_;
            while (p_ < s_.size() && isDigit(s_[p_])) ++p_;
        }
        if (p_ < s_.size() && lower(s_[p_]) == 'e') {
            size_t q = p_ + 1;
            if (q < s_.size() && (s_[q] == '+' || s_[q] == '-')) ++q;
            if (q < s_.size() && isDigit(s_[q])) {
                real = true;
                p_ = q;
                while (p_ < s_.size() && isDigit(s_[p_])) ++p_;
            }
        }
        std::string text(s_.substr(b, p_ - b));
        if (p_ < s_.size() && (isAlpha(s_[p_]) || s_[p_] == '_')) fail(1002);
        if (p_ < s_.size() && s_[p_] == '#') ++p_;  // type suffix for Double
        // text excludes any '#' suffix, so strtod sees only the number; an out-of-range value
        // gives infinity and fails with Invalid number.
        double v = std::strtod(text.c_str(), nullptr);
        if (std::isinf(v)) fail(1031);
        tok.kind = Tok::Number;
        // The value is never negative here, because a minus sign is its own token, so only upper
        // bounds are checked.
        if (!real && v <= 32767) tok.number = Variant::integer(int32_t(v));
        else if (!real && v <= 2147483647.0) tok.number = Variant::lng(int32_t(v));
        else tok.number = Variant::dbl(v);
    }

    // &H1F, &O17, &17, optionally ending in & (always Long).
    void radix(Token& tok) {
        ++p_;
        // '&' followed directly by a digit means octal, so "&17" is 15; a leading 8 or 9 ends the
        // digit run at once and fails with Invalid number.
        int base = 8;
        if (lower(s_[p_]) == 'h') { base = 16; ++p_; }
        else if (lower(s_[p_]) == 'o') ++p_;
        uint64_t v = 0;
        size_t digits = 0;
        while (p_ < s_.size()) {
            char c = lower(s_[p_]);
            int d = isDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : 99;
            if (d >= base) break;
            v = v * base + d;
            // Checked after each digit, so the value fails before passing 32 bits: &H100000000
            // fails with Invalid number.
            if (v > 0xFFFFFFFFull) fail(1031);
            ++p_;
            ++digits;
        }
        if (digits == 0) fail(1031);
        bool forceLong = p_ < s_.size() && s_[p_] == '&';
        if (forceLong) ++p_;
        tok.kind = Tok::Number;
        // &H8000..&HFFFF read as 16 bits but are typed Long; with the &
        // suffix the 32-bit value takes the narrowest type that holds it.
        int32_t x = !forceLong && v <= 0xFFFF ? int32_t(int16_t(uint16_t(v))) : int32_t(uint32_t(v));
        // Traced: &H7FFF is Integer 32767; &HFFFF becomes -1 but is typed Long; &HFFFF& is Long
        // 65535; &HFFFFFFFF& is -1 and narrow, so Integer -1; &H10000 is Long 65536.
        bool narrow = x >= -32768 && x <= 32767 && (forceLong || v <= 0x7FFF);
        tok.number = narrow ? Variant::integer(x) : Variant::lng(x);
    }

    // "&H1F" / "&O17" / "&17" is a number; "&hi" (a name after &) is not.
    bool radixFollows() const {
        // Only looks ahead and leaves p_ alone, so run() can still fall back to '&' as an
        // operator.
        if (p_ + 1 >= s_.size()) return false;
        char n = lower(s_[p_ + 1]);
        if (isDigit(n)) return true;
        if (n != 'h' && n != 'o') return false;
        size_t q = p_ + 2;
        int base = n == 'h' ? 16 : 8;
        size_t k = q;
        while (k < s_.size()) {
            char c = lower(s_[k]);
            int d = isDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : 99;
            if (d >= base) break;
            ++k;
        }
        // No digit of the base after H or O, as in "&o" or "&hz", means the & is an operator.
        if (k == q) return false;
        // A hex run that goes on as a name ("&hab_c", "&hexit") is a name.
        return !(k < s_.size() && (isAlpha(s_[k]) || s_[k] == '_'));
    }

    // #1/15/2024#, #12:30:00 PM#, #2024-01-15 10:00#
    void dateLiteral(Token& tok) {
        size_t b = ++p_;
        while (p_ < s_.size() && s_[p_] != '#' && s_[p_] != '\n' && s_[p_] != '\r') ++p_;
        // The text between the hashes must close on the same line and be at most 64 characters;
        // both this and a failed parseDate report Invalid character.
        if (p_ >= s_.size() || s_[p_] != '#' || p_ - b > 64) fail(1032);
        double d;
        if (!parseDate(s_.substr(b, p_ - b), d)) fail(1032);
        ++p_;
        tok.kind = Tok::Number;
        // Dates travel as Number tokens whose Variant carries the Date type.
        tok.number = Variant::date(d);
    }

    // Two quotes inside a string stand for one, so "say ""hi""" yields say "hi"; there are no
    // other escapes, and text receives the value without the outer quotes. Reaching a line break
    // or the end of text first fails with Unterminated string constant.
    void string(Token& tok) {
        ++p_;
        std::string out;
        while (true) {
            if (p_ >= s_.size() || s_[p_] == '\n' || s_[p_] == '\r') fail(1033);
            char c = s_[p_++];
            if (c == '"') {
                if (p_ < s_.size() && s_[p_] == '"') { out += '"'; ++p_; continue; }
                break;
            }
            out += c;
        }
        tok.kind = Tok::String;
        tok.text = std::move(out);
    }

    // Two-character operators are matched greedily, and reversed spellings are accepted: "=>" is
    // Ge, "=<" is Le and "><" is Ne. Any character not listed, including '_', '!' and bytes above
    // 127, fails with Invalid character.
    void punct(Token& tok) {
        char c = s_[p_++];
        // n is '\0' at the end of text, which matches no second character.
        char n = p_ < s_.size() ? s_[p_] : '\0';
        switch (c) {
        case '(': tok.kind = Tok::LParen; break;
        case ')': tok.kind = Tok::RParen; break;
        case ',': tok.kind = Tok::Comma; break;
        case '.': tok.kind = Tok::Dot; break;
        case '=':
            if (n == '>') { ++p_; tok.kind = Tok::Ge; }
            else if (n == '<') { ++p_; tok.kind = Tok::Le; }
            else tok.kind = Tok::Eq;
            break;
        case '+': tok.kind = Tok::Plus; break;
        case '-': tok.kind = Tok::Minus; break;
        case '*': tok.kind = Tok::Star; break;
        case '/': tok.kind = Tok::Slash; break;
        case '\\': tok.kind = Tok::Backslash; break;
        case '^': tok.kind = Tok::Caret; break;
        case '&': tok.kind = Tok::Amp; break;
        case '<':
            if (n == '>') { ++p_; tok.kind = Tok::Ne; }
            else if (n == '=') { ++p_; tok.kind = Tok::Le; }
            else tok.kind = Tok::Lt;
            break;
        case '>':
            if (n == '=') { ++p_; tok.kind = Tok::Ge; }
            else if (n == '<') { ++p_; tok.kind = Tok::Ne; }
            else tok.kind = Tok::Gt;
            break;
        default: fail(1032);
        }
    }

    // A view only: the text passed to tokenize must stay alive while run() works.
    std::string_view s_;
    CallBudget& limits_;
    // Cursor into s_; every scanner leaves it just past what it consumed.
    size_t p_ = 0;
    // One-based; advanced by line ends and by line continuations.
    int line_ = 1;
    bool continued_ = false;  // the blanks just skipped held a line continuation
    // Output, moved out by run().
    std::vector<Token> toks_;
};

}  // namespace

// Creates a fresh Lexer for each call, so no state carries over between texts; a CompileError
// passes straight to the caller.
std::vector<Token> tokenize(std::string_view text, CallBudget& limits) { return Lexer(text, limits).run(); }

}  // namespace gorvik::vbs
