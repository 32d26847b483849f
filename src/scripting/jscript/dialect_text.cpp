#include "scripting/jscript/dialect_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace gorvik::js102 {

namespace {

bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The conditional-compilation variables: the engine's own, and those a
// program made with @set (the program reads them as globals cc_NAME).
struct Variables {
    std::map<std::string, double> known;  // values worked out while reading
    std::set<std::string> made;

    // The value in a condition; none when the reader cannot know it.
    std::optional<double> value(const std::string& name) const {
        if (name == "_jscript" || name == "_win32" || name == "_x86") return 1.0;
        if (name == "_jscript_version") return 5.8;
        if (name == "_jscript_build") return 16384.0;
        if (auto k = known.find(name); k != known.end()) return k->second;
        if (made.count(name)) return std::nullopt;
        return std::nan("");  // an unknown variable
    }
    // The variable in code.
    std::string code(const std::string& name) const {
        if (name == "_jscript" || name == "_win32" || name == "_x86") return "true";
        if (name == "_jscript_version") return "5.8";
        if (name == "_jscript_build") return "16384";
        if (auto k = known.find(name); k != known.end()) {
            if (std::isnan(k->second)) return "NaN";
            if (std::isinf(k->second)) return k->second > 0 ? "Infinity" : "-Infinity";
            char text[32];
            std::snprintf(text, sizeof text, "%.17g", k->second);
            return std::string("(") + text + ")";
        }
        if (made.count(name)) return "cc_" + name;
        return "NaN";
    }
};

int32_t toInt32(double v) {
    if (!std::isfinite(v)) return 0;
    const double m = std::fmod(std::trunc(v), 4294967296.0);
    const double u = m < 0 ? m + 4294967296.0 : m;
    return static_cast<int32_t>(static_cast<uint32_t>(u));
}

// A condition of @if / @elif or the value of @set, worked out as the program
// is read: numbers, true and false, variables, parentheses and the
// arithmetic, comparison, bitwise and logical operators. Anything else (a
// string, a call, a name) gives up, and the condition is left to the program.
class Constant {
public:
    Constant(std::string_view text, const Variables& vars) : t_(text), vars_(vars) {}

    std::optional<double> read() {
        std::optional<double> v = binary(0);
        skip();
        if (!v || p_ != t_.size() || depth_ > maxDepth) return std::nullopt;
        return v;
    }

private:
    static constexpr int maxDepth = 200;
    std::string_view t_;
    const Variables& vars_;
    size_t p_ = 0;
    int depth_ = 0;

    void skip() {
        while (p_ < t_.size() && space(t_[p_])) ++p_;
    }
    bool take(std::string_view op) {
        skip();
        if (t_.substr(p_, op.size()) != op) return false;
        // An operator is not the start of a longer one ("<" of "<=", "&" of "&&").
        const size_t after = p_ + op.size();
        if (after < t_.size()) {
            const char next = t_[after];
            const char last = op.back();
            if ((next == '=' && (last == '<' || last == '>' || last == '=' || last == '!')) ||
                (op == "&" && next == '&') || (op == "|" && next == '|') || (op == "<" && next == '<') ||
                (op == ">" && next == '>'))
                return false;
        }
        p_ = after;
        return true;
    }

    // Levels from the loosest: || && | ^ & equality relational additive multiplicative.
    std::optional<double> binary(int level) {
        if (level == 9) return unary();
        std::optional<double> left = binary(level + 1);
        while (left) {
            static const std::vector<std::vector<std::string_view>> ops = {
                {"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"===", "!==", "==", "!="}, {"<=", ">=", "<", ">"},
                {"+", "-"}, {"*", "/", "%"}};
            std::string_view found;
            for (std::string_view op : ops[static_cast<size_t>(level)])
                if (take(op)) {
                    found = op;
                    break;
                }
            if (found.empty()) break;
            const std::optional<double> right = binary(level + 1);
            if (!right) return std::nullopt;
            const double a = *left, b = *right;
            auto truth = [](double x) { return x != 0 && !std::isnan(x); };
            if (found == "||") left = truth(a) ? a : b;
            else if (found == "&&") left = truth(a) ? b : a;
            else if (found == "|") left = toInt32(a) | toInt32(b);
            else if (found == "^") left = toInt32(a) ^ toInt32(b);
            else if (found == "&") left = toInt32(a) & toInt32(b);
            else if (found == "==" || found == "===") left = a == b;
            else if (found == "!=" || found == "!==") left = a != b;
            else if (found == "<") left = a < b;
            else if (found == "<=") left = a <= b;
            else if (found == ">") left = a > b;
            else if (found == ">=") left = a >= b;
            else if (found == "+") left = a + b;
            else if (found == "-") left = a - b;
            else if (found == "*") left = a * b;
            else if (found == "/") left = a / b;
            else left = std::fmod(a, b);
        }
        return left;
    }

    std::optional<double> unary() {
        if (++depth_ > maxDepth) return std::nullopt;
        skip();
        std::optional<double> v;
        if (take("!")) {
            v = unary();
            if (v) v = (*v == 0 || std::isnan(*v)) ? 1.0 : 0.0;
        } else if (take("-")) {
            v = unary();
            if (v) v = -*v;
        } else if (take("+")) {
            v = unary();
        } else if (take("~")) {
            v = unary();
            if (v) v = ~toInt32(*v);
        } else if (take("(")) {
            v = binary(0);
            if (v && !take(")")) v = std::nullopt;
        } else {
            v = primary();
        }
        --depth_;
        return v;
    }

    std::optional<double> primary() {
        skip();
        if (p_ >= t_.size()) return std::nullopt;
        const char c = t_[p_];
        if (c == '@' || identStart(c)) {
            const size_t start = c == '@' ? p_ + 1 : p_;
            size_t e = start;
            while (e < t_.size() && identChar(t_[e])) ++e;
            const std::string word(t_.substr(start, e - start));
            p_ = e;
            if (c == '@') return vars_.value(word);
            if (word == "true") return 1.0;
            if (word == "false") return 0.0;
            if (word == "NaN") return std::nan("");
            if (word == "Infinity") return HUGE_VAL;
            return std::nullopt;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            size_t e = p_;
            if (t_.substr(p_, 2) == "0x" || t_.substr(p_, 2) == "0X") {
                e += 2;
                double v = 0;
                const size_t digits = e;
                while (e < t_.size() && std::isxdigit(static_cast<unsigned char>(t_[e]))) {
                    const char h = static_cast<char>(std::tolower(static_cast<unsigned char>(t_[e++])));
                    v = v * 16 + (h <= '9' ? h - '0' : h - 'a' + 10);
                }
                if (e == digits) return std::nullopt;
                p_ = e;
                return v;
            }
            while (e < t_.size() && (std::isdigit(static_cast<unsigned char>(t_[e])) || t_[e] == '.')) ++e;
            if (e < t_.size() && (t_[e] == 'e' || t_[e] == 'E')) {
                size_t x = e + 1;
                if (x < t_.size() && (t_[x] == '+' || t_[x] == '-')) ++x;
                if (x < t_.size() && std::isdigit(static_cast<unsigned char>(t_[x]))) {
                    e = x;
                    while (e < t_.size() && std::isdigit(static_cast<unsigned char>(t_[e]))) ++e;
                }
            }
            const std::string number(t_.substr(p_, e - p_));
            char* end = nullptr;
            const double v = std::strtod(number.c_str(), &end);
            if (end != number.c_str() + number.size()) return std::nullopt;
            p_ = e;
            return v;
        }
        return std::nullopt;
    }
};

bool truth(double v) { return v != 0 && !std::isnan(v); }

class Rewriter {
public:
    explicit Rewriter(std::string_view text) : t_(text), n_(text.size()) { out_.reserve(text.size() + 16); }

    std::string run() {
        while (i_ < n_) {
            if (skipping()) skipStep();
            else step();
        }
        // An @if without its @end: what the program meant is unclear, so the
        // runtime ifs still open are closed where the text ends, as before.
        for (const Level& l : levels_)
            if (l.mode == Mode::Runtime) out_ += "}";
        return out_;
    }

private:
    // An @if chain: its branch being read (Taken), a false branch being
    // skipped while a later one may be taken (Seeking), the rest skipped
    // after a branch was taken (Done), or the chain left to the program as
    // an ordinary if (Runtime).
    enum class Mode { Taken, Seeking, Done, Runtime };
    struct Level {
        Mode mode;
    };

    std::string_view t_;
    size_t n_;
    size_t i_ = 0;
    std::string out_;
    bool active_ = false;     // @cc_on seen
    bool ccComment_ = false;  // inside /*@ ... @*/
    std::vector<Level> levels_;
    int skipDepth_ = 0;  // @if chains opened inside a skipped branch
    Variables vars_;
    // The last token that was not space or a comment: a word, a number, or
    // the character of a punctuator (0 at the start).
    std::string lastWord_;
    char last_ = 0;

    bool skipping() const { return !levels_.empty() && (levels_.back().mode == Mode::Seeking || levels_.back().mode == Mode::Done); }
    bool at(std::string_view s) const { return t_.substr(i_, s.size()) == s; }

    // Text that is not read, as spaces; line ends stay (also U+2028/9 in UTF-8).
    void blank(size_t count) {
        const size_t end = std::min(n_, i_ + count);
        while (i_ < end) {
            const char c = t_[i_];
            if (c == '\n' || c == '\r') {
                out_ += c;
                ++i_;
            } else if (t_.substr(i_, 2) == "\xE2\x80" && i_ + 2 < n_ && (t_[i_ + 2] == '\xA8' || t_[i_ + 2] == '\xA9')) {
                out_.append(t_.substr(i_, 3));
                i_ += 3;
            } else {
                out_ += ' ';
                ++i_;
            }
        }
    }
    void copy(size_t count) {
        const size_t end = std::min(n_, i_ + count);
        out_.append(t_.substr(i_, end - i_));
        i_ = end;
    }

    std::string wordAt(size_t p) const {
        size_t e = p;
        while (e < n_ && identChar(t_[e])) ++e;
        return std::string(t_.substr(p, e - p));
    }

    // The longest condition or @set value looked at: past it, a text made of
    // many unclosed ones would take time of the square of its length.
    static constexpr size_t maxCondition = 4096;

    // `( ... )` after an @if or @elif (on its line): its extent, or none.
    std::optional<std::pair<size_t, size_t>> condition() const {
        const size_t limit = std::min(n_, i_ + maxCondition);
        size_t k = i_;
        while (k < limit && t_[k] != '(' && t_[k] != '\n') ++k;
        if (k >= limit || t_[k] != '(') return std::nullopt;
        int depth = 0;
        for (size_t m = k; m < limit; ++m) {
            if (t_[m] == '(') ++depth;
            else if (t_[m] == ')' && --depth == 0) return std::make_pair(k, m + 1);
        }
        return std::nullopt;
    }

    // The condition as code, its @ words replaced.
    std::string conditionCode(std::string_view c) const {
        std::string plain;
        for (size_t p = 0; p < c.size(); ++p) {
            if (c[p] == '@') {
                size_t q = p + 1;
                while (q < c.size() && identChar(c[q])) ++q;
                plain += vars_.code(std::string(c.substr(p + 1, q - p - 1)));
                p = q - 1;
            } else {
                plain += c[p];
            }
        }
        return plain;
    }

    // After the word of @if / @elif: decides the branch. Returns the mode
    // the branch is read in; writes an ordinary if when undecided.
    Mode decide() {
        const auto extent = condition();
        std::optional<double> value;
        if (extent) value = Constant(t_.substr(extent->first, extent->second - extent->first), vars_).read();
        if (value) {
            if (extent) blank(extent->second - i_);
            return truth(*value) ? Mode::Taken : Mode::Seeking;
        }
        out_ += "if";
        if (extent) {
            out_.append(t_.substr(i_, extent->first - i_));
            out_ += conditionCode(t_.substr(extent->first, extent->second - extent->first)) + " {";
            i_ = extent->second;
        }
        return Mode::Runtime;
    }

    // @set @name = value: a value known while reading when it is a
    // constant (the statement then leaves no code), else a global of the
    // program's own. i_ is after the word.
    void set(size_t start) {
        size_t k = i_;
        while (k < n_ && (t_[k] == ' ' || t_[k] == '\t')) ++k;
        if (k < n_ && t_[k] == '@') {
            const std::string name = wordAt(k + 1);
            size_t e = k + 1 + name.size();
            while (e < n_ && (t_[e] == ' ' || t_[e] == '\t')) ++e;
            if (e < n_ && t_[e] == '=' && !name.empty()) {
                const size_t limit = std::min(n_, e + 1 + maxCondition);
                size_t stop = e + 1;
                while (stop < limit && t_[stop] != '\n' && t_.substr(stop, 3) != "@*/") ++stop;
                const std::optional<double> v = Constant(t_.substr(e + 1, stop - e - 1), vars_).read();
                vars_.made.insert(name);
                if (v) {
                    vars_.known[name] = *v;
                    i_ = start;
                    blank(stop - start);
                    return;
                }
                vars_.known.erase(name);
            } else if (!name.empty()) {
                vars_.made.insert(name);
            }
        }
        out_ += "var";
    }

    // An @ word in code (i_ at the @).
    void atWord() {
        const std::string word = wordAt(i_ + 1);
        const size_t length = 1 + word.size();
        if (word == "cc_on") {
            blank(length);
            return;
        }
        if (word == "if") {
            blank(length);
            levels_.push_back({decide()});
            return;
        }
        if (word == "elif" || word == "else" || word == "end") {
            if (levels_.empty()) {
                // A stray one: the program's own syntax error, as before.
                i_ += length;
                out_ += word == "elif" ? "} else if" : word == "else" ? "} else {" : "}";
                return;
            }
            Level& level = levels_.back();
            if (level.mode == Mode::Runtime) {
                i_ += length;
                if (word == "end") {
                    out_ += "}";
                    levels_.pop_back();
                } else if (word == "else") {
                    out_ += "} else {";
                } else {
                    out_ += "} else if";
                    if (const auto extent = condition()) {
                        out_.append(t_.substr(i_, extent->first - i_));
                        out_ += conditionCode(t_.substr(extent->first, extent->second - extent->first)) + " {";
                        i_ = extent->second;
                    }
                }
                return;
            }
            // A branch taken: the rest of the chain is not.
            blank(length);
            if (word == "end") levels_.pop_back();
            else level.mode = Mode::Done;
            return;
        }
        const size_t start = i_;
        i_ += length;
        if (word == "set") set(start);
        else out_ += vars_.code(word);
        last_ = 'a';
    }

    // One step inside a branch not taken: only the chain's own words and the
    // comment marks count.
    void skipStep() {
        if (at("/*@")) {
            ccComment_ = true;
            blank(3);
            return;
        }
        if (at("@*/")) {
            ccComment_ = false;
            blank(3);
            return;
        }
        if (t_[i_] != '@' || i_ + 1 >= n_ || !identStart(t_[i_ + 1])) {
            blank(1);
            return;
        }
        const std::string word = wordAt(i_ + 1);
        const size_t length = 1 + word.size();
        Level& level = levels_.back();
        if (word == "if") {
            ++skipDepth_;
            blank(length);
        } else if (word == "end") {
            blank(length);
            if (skipDepth_ > 0) --skipDepth_;
            else levels_.pop_back();
        } else if (skipDepth_ == 0 && word == "else") {
            blank(length);
            if (level.mode == Mode::Seeking) level.mode = Mode::Taken;
        } else if (skipDepth_ == 0 && word == "elif") {
            blank(length);
            // Undecided, the branch opens an ordinary if of its own: the
            // earlier branches were all skipped.
            if (level.mode == Mode::Seeking) level.mode = decide();
        } else {
            blank(length);
        }
    }

    bool regexAllowed() const {
        if (last_ == 0) return true;
        if (last_ == 'a') {
            static const std::set<std::string> before = {"return", "typeof", "instanceof", "in",    "of",   "new",
                                                         "delete", "void",   "throw",      "case",  "do",   "else",
                                                         "yield",  "await"};
            return before.count(lastWord_) > 0;
        }
        if (last_ == '0') return false;
        return last_ != ')' && last_ != ']' && last_ != '}';
    }

    void quoted(char quote) {
        const size_t start = i_++;
        while (i_ < n_ && t_[i_] != quote && (quote == '`' || t_[i_] != '\n')) i_ += t_[i_] == '\\' ? 2 : 1;
        i_ = std::min(n_, i_ + 1);
        out_.append(t_.substr(start, i_ - start));
        last_ = '0';
    }

    void regex() {
        const size_t start = i_++;
        bool inClass = false;
        while (i_ < n_ && t_[i_] != '\n') {
            const char c = t_[i_];
            if (c == '\\') {
                i_ += 2;
                continue;
            }
            if (c == '[') inClass = true;
            else if (c == ']') inClass = false;
            else if (c == '/' && !inClass) break;
            ++i_;
        }
        i_ = std::min(n_, i_ + 1);
        while (i_ < n_ && identChar(t_[i_])) ++i_;
        out_.append(t_.substr(start, i_ - start));
        last_ = '0';
    }

    // Whether the next token after i_ is `]` (spaces and comments between).
    bool closesArray() const {
        size_t k = i_;
        while (k < n_) {
            if (space(t_[k])) ++k;
            else if (t_.substr(k, 2) == "//" && t_.substr(k, 3) != "//@") {
                while (k < n_ && t_[k] != '\n') ++k;
            } else if (t_.substr(k, 2) == "/*" && t_.substr(k, 3) != "/*@") {
                const size_t end = t_.find("*/", k + 2);
                k = end == std::string_view::npos ? n_ : end + 2;
            } else {
                return t_[k] == ']';
            }
        }
        return false;
    }

    void step() {
        const char c = t_[i_];
        if (c == '"' || c == '\'' || c == '`') return quoted(c);
        if (at("/*@") || at("//@")) {
            const bool turnsOn = t_.substr(i_ + 3, 5) == "cc_on";
            if (active_ || turnsOn) {
                active_ = true;
                if (c == '/' && t_[i_ + 1] == '*') ccComment_ = true;
                // The @ of a word right after it is read next.
                const bool word = i_ + 3 < n_ && identChar(t_[i_ + 3]);
                blank(word ? 2 : 3);
                return;
            }
        }
        if (active_ && at("@*/")) {
            ccComment_ = false;
            blank(3);
            return;
        }
        if (at("/*")) {
            const size_t end = t_.find("*/", i_ + 2);
            return copy((end == std::string_view::npos ? n_ : end + 2) - i_);
        }
        if (at("//")) {
            const size_t end = t_.find('\n', i_);
            return copy((end == std::string_view::npos ? n_ : end) - i_);
        }
        if (c == '/' && regexAllowed()) return regex();
        if (c == '@' && i_ + 1 < n_ && identStart(t_[i_ + 1])) {
            if (!active_ && wordAt(i_ + 1) == "cc_on") active_ = true;
            if (active_) return atWord();
        }
        if (identStart(c)) {
            lastWord_ = wordAt(i_);
            copy(lastWord_.size());
            last_ = 'a';
            return;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            size_t e = i_;
            while (e < n_ && (identChar(t_[e]) || t_[e] == '.')) ++e;
            copy(e - i_);
            last_ = '0';
            return;
        }
        out_ += c;
        ++i_;
        if (c == ',' && closesArray()) out_ += ',';
        if (!space(c)) last_ = c;
    }
};

}  // namespace

std::string dialectText(std::string_view text) { return Rewriter(text).run(); }

}  // namespace gorvik::js102
