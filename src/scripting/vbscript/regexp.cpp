// New RegExp: the regular expression object with Pattern, IgnoreCase,
// Global, Multiline, Test, Execute and Replace, and its Matches, Match and
// SubMatches results.
//
// The matcher is our own: the pattern (JScript-style syntax: alternation,
// groups, (?:), (?=), (?!), greedy and lazy quantifiers, classes, \d \w \s
// \b, back references, anchors) compiles to a small program that a
// backtracking machine runs with an explicit stack. It never recurses on the
// native stack for the input (only for nested look-aheads in the pattern),
// counts its steps against the call's time budget, and caps its memory:
// patterns up to kMaxPattern characters and kMaxProgram instructions, and a
// backtrack stack of kMaxStack entries and at most kMaxMatches matches
// from one Execute ("Out of memory" past either).
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "scripting/vbscript/interp.h"

namespace gorvik::vbs {

namespace {

// These caps are checked in five places. Compiler::run and RegExpObj::set check the pattern
// length. emit checks the size of the program being written. Matcher::push checks the backtrack
// stack, and Execute checks its match count. kMaxRepeat bounds each number inside {n,m}.
constexpr size_t kMaxPattern = 4096;
constexpr size_t kMaxProgram = 20000;
constexpr size_t kMaxStack = size_t(1) << 22;
constexpr int kMaxRepeat = 1000;
constexpr size_t kMaxMatches = size_t(1) << 18;  // objects of one Execute

// Inst.x and Inst.y carry the operands. Char and Class use x for the byte or the set index. Split
// uses x as the relative jump taken now and y as the one queued for backtracking, and Jmp uses x.
// Save uses x for a capture slot, Backref for a group number, Look for a program index, and Mark
// and Check for a mark slot. neg inverts a Class and makes a Look negative.
enum class RI : uint8_t { Char, Any, Class, Split, Jmp, Save, Bol, Eol, WordB, NotWordB, Backref, Look, Mark, Check, Match };

struct Inst {
    RI op;
    bool neg = false;
    int x = 0, y = 0;
};

struct Program {
    std::vector<Inst> code;
};

// There is one flag per byte value. A Class instruction refers to a set by its index in
// Regex::sets. Negation is kept in the instruction, not in the set.
struct CharSet {
    bool bits[256] = {};
};

// Folding covers only ASCII A–Z. Every other byte, including those above 127, is left unchanged,
// so IgnoreCase affects ASCII letters only.
char lowerc(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
bool isWord(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// Raises the runtime error with that number, so each compile failure carries the standard
// description from standardDescription.
[[noreturn]] void bad(int n) { raise(n); }

// Pattern text to programs: the main one is programs[0]; each look-ahead
// gets its own.
class Compiler {
public:
    Compiler(std::string_view p, bool icase, const CallBudget& limits) : p_(p), icase_(icase), limits_(limits) {}

    // Compiles in a single pass and returns the group and mark counts that size the Matcher's
    // vectors. alternation returns at a ')' or at the end of the pattern, so any text left over
    // means the ')' has no opening '('.
    void run(std::vector<Program>& programs, std::vector<CharSet>& sets, int& groups, int& marks) {
        if (p_.size() > kMaxPattern) bad(5017);
        progs_ = &programs;
        sets_ = &sets;
        programs.emplace_back();
        cur_ = 0;
        // Save 0 and Save 1 around the whole pattern put the match bounds into caps[0] and
        // caps[1].
        emit({RI::Save, false, 0});
        alternation();
        if (k_ < p_.size()) bad(5017);  // an unmatched ')'
        emit({RI::Save, false, 1});
        emit({RI::Match});
        groups = groups_;
        marks = marks_;
    }

private:
    std::vector<Inst>& code() { return (*progs_)[size_t(cur_)].code; }
    int here() { return int(code().size()); }
    void emit(Inst i) {
        if (code().size() >= kMaxProgram) bad(5017);
        code().push_back(i);
    }
    bool more() const { return k_ < p_.size(); }
    char peek() const { return p_[k_]; }

    // Jumps are relative to their own instruction, so code moves freely.
    void alternation() {
        // Every group re-enters alternation, so depth_ is the nesting depth. Past 200 levels, or
        // when the native stack runs low, compilation fails with error 28 ("Out of stack space")
        // instead of recursing further.
        if (++depth_ > 200 || limits_.stackLow()) bad(28);
        std::vector<int> jumps;
        int start = here();
        concat();
        while (more() && peek() == '|') {
            ++k_;
            // start: Split(+1, next alternative) ... this alternative ... Jmp end
            jumps.push_back(here());
            emit({RI::Jmp});
            if (code().size() >= kMaxProgram) bad(5017);
            // Worked example "a|b", with Save 0 at 0 and start=1. Char a is emitted at 1 and Jmp
            // at 2. The Split inserted at 1 pushes these to 2 and 3, and its y becomes 4-1=3,
            // which points at Char b emitted at 4. The final loop sets Jmp.x to 5-3=2, which lands
            // just past the alternation.
            code().insert(code().begin() + start, Inst{RI::Split, false, 1, 0});
            // Recorded Jmps at or after `start` shift down one slot with the inserted Split.
            // Earlier ones stay where they are.
            for (int& j : jumps) if (j >= start) ++j;
            code()[size_t(start)].y = here() - start;
            start = here();
            concat();
        }
        // Each alternative's trailing Jmp is patched here, once the end of the whole alternation
        // is known.
        for (int j : jumps) code()[size_t(j)].x = here() - j;
        --depth_;
    }

    void concat() {
        // '|' and ')' are left unconsumed for alternation and closeParen.
        while (more() && peek() != '|' && peek() != ')') {
            int atomStart = here();
            // Anchors and \b skip quantifier(), so in "^*" the '*' is read on the next pass by
            // atom() and raises 5018.
            if (!atom()) continue;
            quantifier(atomStart);
        }
    }

    // One atom; false for an anchor that takes no quantifier.
    bool atom() {
        char c = p_[k_++];
        switch (c) {
        case '^': emit({RI::Bol}); return false;
        case '$': emit({RI::Eol}); return false;
        case '.': emit({RI::Any}); return true;
        // A quantifier with nothing before it raises 5018. This covers one at the start, after '|'
        // or '(', or after an anchor. bad never returns, so there is no fall-through.
        case '*': case '+': case '?': bad(5018);
        case '{':
            // A '{' is literal text unless it opens a well-formed {n}, {n,} or {n,m}. In that case
            // it would have nothing to repeat.
            if (quantifierAhead(k_ - 1)) bad(5018);
            literal('{');
            return true;
        case '[': charClass(); return true;
        case '(': group(); return true;
        case '\\': return escape();
        default: literal(c); return true;
        }
    }

    // Under IgnoreCase the literal is stored lowercased, and the Char case in run lowercases the
    // input byte before comparing. x holds the byte as a value from 0 to 255.
    void literal(char c) { emit({RI::Char, false, static_cast<unsigned char>(icase_ ? lowerc(c) : c)}); }

    int newSet(const CharSet& s) {
        sets_->push_back(s);
        return int(sets_->size()) - 1;
    }

    static void addClass(CharSet& s, char kind) {
        for (int c = 0; c < 256; ++c) {
            // \d means the ASCII digits, and \w means ASCII letters, digits and underscore. \s
            // means space, \t, \n, \r, \f, \v and 0xA0. An uppercase kind complements the set, so
            // \D is every byte that is not a digit.
            bool in = kind == 'd' || kind == 'D' ? (c >= '0' && c <= '9')
                    : kind == 'w' || kind == 'W' ? isWord(static_cast<unsigned char>(c))
                    : (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0xA0);
            if (kind >= 'A' && kind <= 'Z') in = !in;
            if (in) s.bits[c] = true;
        }
    }

    // \n \t \xHH ... as a character, or -1.
    int escapedChar(char e) {
        switch (e) {
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        case 'f': return '\f';
        case 'v': return '\v';
        case '0': return 0;
        case 'x': case 'u': {
            size_t n = e == 'x' ? 2 : 4;
            if (k_ + n > p_.size()) return e;
            unsigned v = 0;
            for (size_t j = 0; j < n; ++j) {
                char h = lowerc(p_[k_ + j]);
                if (!((h >= '0' && h <= '9') || (h >= 'a' && h <= 'f'))) return e;
                v = v * 16 + unsigned(h <= '9' ? h - '0' : h - 'a' + 10);
            }
            k_ += n;
            return v > 255 ? '?' : int(v);
        }
        case 'c':
            // A control escape keeps the letter's low five bits, so "\cJ" gives 74 % 32 = 10.
            if (k_ < p_.size() && ((p_[k_] | 0x20) >= 'a' && (p_[k_] | 0x20) <= 'z')) return p_[k_++] % 32;
            return '\\';
        default: return static_cast<unsigned char>(e);
        }
    }

    bool escape() {
        if (!more()) bad(5017);
        char e = p_[k_++];
        switch (e) {
        case 'b': emit({RI::WordB}); return false;
        case 'B': emit({RI::NotWordB}); return false;
        case 'd': case 'D': case 'w': case 'W': case 's': case 'S': {
            CharSet s;
            addClass(s, e);
            emit({RI::Class, false, newSet(s)});
            return true;
        }
        default: break;
        }
        // Further digits are taken while the number stays at or below 99, so "\123" is group 12
        // followed by a literal '3'. The number is not checked against the group count. A
        // reference to a group that has not captured matches the empty string in run.
        if (e >= '1' && e <= '9') {
            int n = e - '0';
            while (more() && peek() >= '0' && peek() <= '9' && n * 10 + (peek() - '0') <= 99) n = n * 10 + (p_[k_++] - '0');
            emit({RI::Backref, false, n});
            return true;
        }
        int c = escapedChar(e);
        literal(char(c));
        return true;
    }

    void charClass() {
        CharSet s;
        bool neg = false;
        // A leading '^' sets the instruction's neg flag. A ']' read right after '[' or '[^' closes
        // the class, so "[]" never matches and "[^]" matches any byte.
        if (more() && peek() == '^') { neg = true; ++k_; }
        while (true) {
            if (!more()) bad(5019);
            char c = p_[k_++];
            if (c == ']') break;
            int lo;
            if (c == '\\') {
                if (!more()) bad(5019);
                char e = p_[k_++];
                // Inside a class, \d \w \s and their complements add whole sets, and \b stands for
                // backspace (8). Other escapes go through escapedChar.
                if (std::strchr("dDwWsS", e)) { addClass(s, e); continue; }
                lo = e == 'b' ? 8 : escapedChar(e);
            } else {
                lo = static_cast<unsigned char>(c);
            }
            int hi = lo;
            // '-' forms a range only when something other than ']' follows it, so "[a-]" holds 'a'
            // and '-'. A shorthand class as the range end raises 5021, and so does a descending
            // range such as "[z-a]".
            if (k_ + 1 < p_.size() && peek() == '-' && p_[k_ + 1] != ']') {
                ++k_;
                char d = p_[k_++];
                if (d == '\\') {
                    if (!more()) bad(5019);
                    char e = p_[k_++];
                    if (std::strchr("dDwWsS", e)) bad(5021);
                    hi = e == 'b' ? 8 : escapedChar(e);
                } else {
                    hi = static_cast<unsigned char>(d);
                }
                if (hi < lo) bad(5021);
            }
            for (int x = lo; x <= hi; ++x) s.bits[x] = true;
        }
        // Folding is done once, at compile time. A letter present in either case is set in both,
        // so "[A-C]" under IgnoreCase also matches a–c. Negation is applied later, when matching,
        // so "[^a]" rejects 'A' as well.
        if (icase_) {
            for (int c = 'a'; c <= 'z'; ++c) {
                bool any = s.bits[c] || s.bits[c - 32];
                s.bits[c] = s.bits[c - 32] = any;
            }
        }
        emit({RI::Class, neg, newSet(s)});
    }

    void group() {
        // "(?:" only groups. "(?=" and "(?!" compile their body into a separate program ending in
        // Match, and a Look instruction refers to it by index. Any other "(?" raises 5017.
        if (k_ + 1 < p_.size() && peek() == '?') {
            char kind = p_[k_ + 1];
            if (kind == ':') {
                k_ += 2;
                alternation();
                closeParen();
                return;
            }
            if (kind == '=' || kind == '!') {
                k_ += 2;
                // cur_ redirects emit into the new program. It is restored before the Look is
                // emitted, so the Look lands in the enclosing program.
                int saved = cur_;
                progs_->emplace_back();
                int sub = int(progs_->size()) - 1;
                cur_ = sub;
                alternation();
                emit({RI::Match});
                cur_ = saved;
                closeParen();
                emit({RI::Look, kind == '!', sub});
                return;
            }
            bad(5017);
        }
        // Groups are numbered in the order of their '('. Group n writes slots 2n and 2n+1, so
        // "(a)(b)" uses slots 2..5. Group numbers are capped at 99.
        int n = ++groups_;
        if (n > 99) bad(5017);
        emit({RI::Save, false, 2 * n});
        alternation();
        closeParen();
        emit({RI::Save, false, 2 * n + 1});
    }

    void closeParen() {
        if (!more() || peek() != ')') bad(5020);
        ++k_;
    }

    // Looks ahead without consuming anything. It is true only for '{' followed by digits, an
    // optional ',' with more digits, and '}'. "{3}", "{3,}" and "{3,5}" qualify, while "{,5}" and
    // "{x}" stay literal.
    bool quantifierAhead(size_t at) const {
        size_t j = at + 1;
        size_t digits = 0;
        while (j < p_.size() && p_[j] >= '0' && p_[j] <= '9') { ++j; ++digits; }
        if (!digits) return false;
        if (j < p_.size() && p_[j] == ',') {
            ++j;
            while (j < p_.size() && p_[j] >= '0' && p_[j] <= '9') ++j;
        }
        return j < p_.size() && p_[j] == '}';
    }

    // Raises 5017 as soon as the value passes kMaxRepeat (1000), long before an int could
    // overflow.
    int number() {
        int n = 0;
        while (more() && peek() >= '0' && peek() <= '9') {
            n = n * 10 + (p_[k_++] - '0');
            if (n > kMaxRepeat) bad(5017);
        }
        return n;
    }

    // A quantifier is expanded by copying. The atom's instructions are cut out and emitted min
    // times. Then come either an unbounded loop or max−min optional copies. Copies of a group
    // reuse its Save slots, so a capture keeps the last pass. Copies of a Look share one
    // sub-program.
    void quantifier(int atomStart) {
        if (!more()) return;
        int min, max;
        char c = peek();
        if (c == '*') { min = 0; max = -1; ++k_; }
        else if (c == '+') { min = 1; max = -1; ++k_; }
        else if (c == '?') { min = 0; max = 1; ++k_; }
        else if (c == '{' && quantifierAhead(k_)) {
            ++k_;
            min = number();
            max = min;
            // peek() is safe here, because quantifierAhead has already confirmed that a '}'
            // follows.
            if (peek() == ',') {
                ++k_;
                max = more() && peek() != '}' ? number() : -1;
            }
            ++k_;  // }
            if (max >= 0 && max < min) bad(5017);
        } else {
            return;
        }
        bool greedy = true;
        // A trailing '?' makes the quantifier lazy. Another quantifier after that, as in "a**" or
        // "a+?+", raises 5018.
        if (more() && peek() == '?') { greedy = false; ++k_; }
        if (more() && (peek() == '*' || peek() == '+' || peek() == '?')) bad(5018);
        std::vector<Inst> body(code().begin() + atomStart, code().end());
        code().resize(size_t(atomStart));
        auto copyBody = [&]() {
            for (const Inst& i : body) emit(i);
        };
        for (int r = 0; r < min; ++r) copyBody();
        // Mark records the position at the start of each pass. Check fails a pass that consumed
        // nothing, which backtracks to the Split's other branch, so "(a*)*" cannot spin forever.
        if (max < 0) {
            // L: Split(body, out); Mark m; body; Check m; Jmp L
            int mark = marks_++;
            int loop = here();
            emit({RI::Split});
            emit({RI::Mark, false, mark});
            copyBody();
            emit({RI::Check, false, mark});
            emit({RI::Jmp, false, loop - here()});
            Inst& s = code()[size_t(loop)];
            // Greedy takes the body first (x=1) and queues the exit. Lazy swaps the two. In "a*",
            // Split sits at L and the Jmp at L+4, so y=5 is the first slot after the loop.
            s.x = greedy ? 1 : here() - loop;
            s.y = greedy ? here() - loop : 1;
            return;
        }
        std::vector<int> splits;
        // Each optional copy gets its own Split, and each targets the end of the last copy.
        // "a{2,3}" becomes Char Char Split(1,2) Char. "a{1,3}" becomes Char Split(1,4) Char
        // Split(1,2) Char.
        for (int r = min; r < max; ++r) {
            splits.push_back(here());
            emit({RI::Split});
            copyBody();
        }
        for (int sIdx : splits) {
            Inst& s = code()[size_t(sIdx)];
            s.x = greedy ? 1 : here() - sIdx;
            s.y = greedy ? here() - sIdx : 1;
        }
    }

    std::string_view p_;
    bool icase_;
    const CallBudget& limits_;
    // k_ is the read position in p_, and cur_ indexes the program in progs_ that emit currently
    // writes.
    size_t k_ = 0;
    int depth_ = 0;
    int groups_ = 0;
    int marks_ = 0;
    int cur_ = 0;
    std::vector<Program>* progs_ = nullptr;
    std::vector<CharSet>* sets_ = nullptr;
};

// Matchers share this compiled form. IgnoreCase is built into literals and classes at compile
// time. multiline is only read while matching.
struct Regex {
    std::vector<Program> programs;
    std::vector<CharSet> sets;
    int groups = 0;
    int marks = 0;
    bool icase = false, multiline = false;
};

// Runs the backtracking machine.
class Matcher {
public:
    Matcher(Interp& in, const Regex& re, std::string_view s) : in_(in), re_(re), s_(s) {
        // caps holds two slots per group plus two for the whole match. -1 marks a slot as unset.
        caps.assign(size_t(2 * (re.groups + 1)), -1);
        marks_.assign(size_t(re.marks), -1);
    }

    // The leftmost match starting at or after `from`.
    bool search(size_t from) {
        // Start positions are tried in order, up to s_.size() inclusive, so an empty match at the
        // very end is still found. Captures are cleared before each attempt.
        for (size_t start = from; start <= s_.size(); ++start) {
            std::fill(caps.begin(), caps.end(), -1);
            if (run(0, int(start), 0)) return true;
        }
        return false;
    }

    std::vector<int> caps;

private:
    // kind 0 saves (pc, pos) to resume a Split's other branch. kinds 1 and 2 hold a slot's old
    // value, so that popping them during backtracking restores the capture or mark.
    struct Entry {
        int kind;  // 0 branch, 1 capture restore, 2 mark restore
        int a, b;
    };

    // Work is reported to the interpreter in batches of 1024 steps. in_.work can then hold the
    // call to its time budget without a call for every instruction.
    void step() {
        if (++steps_ >= 1024) {
            in_.work(steps_);
            steps_ = 0;
        }
    }

    void push(int kind, int a, int b) {
        if (stack_.size() >= kMaxStack) raise(7);
        stack_.push_back({kind, a, b});
    }

    bool eq(char a, char b) const { return re_.icase ? lowerc(a) == lowerc(b) : a == b; }

    // base is the stack height on entry. Backtracking never pops below it, so a look-ahead cannot
    // resume its caller's choice points. On Match, everything pushed since entry is dropped, so a
    // success is final. depth counts only nested look-aheads, and past 100 the call raises 28.
    bool run(int prog, int pos, int depth) {
        if (depth > 100 || in_.limits.stackLow()) raise(28);
        const std::vector<Inst>& code = re_.programs[size_t(prog)].code;
        size_t base = stack_.size();
        int pc = 0;
        const int n = int(s_.size());
        while (true) {
            step();
            const Inst& i = code[size_t(pc)];
            bool ok = true;
            switch (i.op) {
            case RI::Char:
                // Only the input byte is lowercased here. The pattern byte was lowercased when it
                // was compiled.
                if (pos < n && (re_.icase ? lowerc(s_[size_t(pos)]) : s_[size_t(pos)]) == char(i.x)) { ++pos; ++pc; }
                else ok = false;
                break;
            case RI::Any:
                // '.' matches any byte except '\n', so "\r" is matched.
                if (pos < n && s_[size_t(pos)] != '\n') { ++pos; ++pc; }
                else ok = false;
                break;
            case RI::Class:
                if (pos < n && re_.sets[size_t(i.x)].bits[static_cast<unsigned char>(s_[size_t(pos)])] != i.neg) { ++pos; ++pc; }
                else ok = false;
                break;
            // Execution continues at pc+x, and pc+y is tried only if everything after that fails.
            case RI::Split: push(0, pc + i.y, pos); pc += i.x; break;
            case RI::Jmp: pc += i.x; break;
            case RI::Save:
                if (size_t(i.x) < caps.size()) {
                    // The old value is pushed before overwriting, so a backtrack past this Save
                    // undoes the capture.
                    push(1, i.x, caps[size_t(i.x)]);
                    caps[size_t(i.x)] = pos;
                }
                ++pc;
                break;
            case RI::Bol:
                // ^ matches at position 0. With Multiline it also matches right after '\n' or
                // '\r'. $ mirrors this, just before those bytes or at the end. Neither one
                // consumes input.
                ok = pos == 0 || (re_.multiline && (s_[size_t(pos - 1)] == '\n' || s_[size_t(pos - 1)] == '\r'));
                ++pc;
                break;
            case RI::Eol:
                ok = pos == n || (re_.multiline && (s_[size_t(pos)] == '\n' || s_[size_t(pos)] == '\r'));
                ++pc;
                break;
            case RI::WordB: case RI::NotWordB: {
                // A boundary is where word-ness differs on the two sides. Both string edges count
                // as non-word, so "\bab\b" matches "ab" on its own.
                bool a = pos > 0 && isWord(static_cast<unsigned char>(s_[size_t(pos - 1)]));
                bool b = pos < n && isWord(static_cast<unsigned char>(s_[size_t(pos)]));
                ok = (a != b) == (i.op == RI::WordB);
                ++pc;
                break;
            }
            case RI::Backref: {
                size_t g = size_t(i.x) * 2;
                // If the group has no capture, nothing is compared and the reference matches the
                // empty string. Otherwise the captured bytes are compared one by one, honouring
                // IgnoreCase.
                if (g + 1 < caps.size() && caps[g] >= 0 && caps[g + 1] >= caps[g]) {
                    int len = caps[g + 1] - caps[g];
                    if (pos + len > n) { ok = false; break; }
                    for (int k = 0; k < len && ok; ++k) ok = eq(s_[size_t(caps[g] + k)], s_[size_t(pos + k)]);
                    if (ok) pos += len;
                }
                ++pc;
                break;
            }
            case RI::Look: {
                // The sub-program starts at pos, and pos is not advanced afterwards, so a
                // look-ahead consumes nothing. Captures set inside it are kept only when a
                // positive look-ahead succeeds. Otherwise caps goes back to the saved copy.
                std::vector<int> saved = caps;
                bool found = run(i.x, pos, depth + 1);
                if (found == i.neg || i.neg) caps = std::move(saved);
                ok = found != i.neg;
                ++pc;
                break;
            }
            case RI::Mark:
                push(2, i.x, marks_[size_t(i.x)]);
                marks_[size_t(i.x)] = pos;
                ++pc;
                break;
            case RI::Check:
                ok = marks_[size_t(i.x)] != pos;  // an empty pass of a loop ends it
                ++pc;
                break;
            case RI::Match:
                // Choice points pushed during this run are discarded. A later failure in the
                // caller therefore cannot re-enter the sub-program's alternatives.
                stack_.resize(base);
                return true;
            }
            if (ok) continue;
            // Backtrack to the latest branch, undoing what was saved since.
            while (true) {
                // With no branch left above base, this program has failed from its entry position.
                if (stack_.size() == base) return false;
                Entry e = stack_.back();
                stack_.pop_back();
                if (e.kind == 1) caps[size_t(e.a)] = e.b;
                else if (e.kind == 2) marks_[size_t(e.a)] = e.b;
                else { pc = e.a; pos = e.b; break; }
            }
        }
    }

    Interp& in_;
    const Regex& re_;
    std::string_view s_;
    std::vector<int> marks_;
    std::vector<Entry> stack_;
    size_t steps_ = 0;
};

// --- result objects

// A read-only list of values with Count, Item and Item as its default.
struct ItemList : NativeObj {
    std::vector<Variant> items_;
    Variant item(ArgPack& a) {
        // Exactly one argument is required, or the call raises 450. The index is 0-based, and one
        // outside the list raises 5.
        if (a.n != 1) raise(450);
        int32_t k = toLong(a[0]);
        if (k < 0 || size_t(k) >= items_.size()) raise(5);
        return items_[size_t(k)];
    }
    Variant get(Interp&, const std::string& name, ArgPack& a) override {
        if (name == "count") { if (a.n) raise(450); return Variant::lng(int32_t(items_.size())); }
        if (name == "item") return item(a);
        raise(438);
    }
    bool hasDefault() const override { return true; }
    Variant callDefault(Interp&, ArgPack& a) override { return item(a); }
    // out receives every item, in order.
    bool items(std::vector<Variant>& out) override { out = items_; return true; }
};

// A match's captured groups.
struct SubMatches final : ItemList {
    const char* typeName() const override { return "ISubMatches"; }
};

struct Match final : NativeObj {
    std::string value;
    // first is the 0-based byte offset of the match in the searched text.
    int32_t first = 0;
    Variant subs;
    const char* typeName() const override { return "IMatch2"; }
    Variant get(Interp&, const std::string& name, ArgPack& a) override {
        // With an argument, the lookup goes straight into the list, so m.SubMatches(0) is the text
        // of group 1.
        if (name == "submatches" && a.n) return static_cast<SubMatches*>(subs.o)->item(a);  // m.SubMatches(0)
        if (a.n) raise(450);
        if (name == "value") return Variant::str(value);
        if (name == "firstindex") return Variant::lng(first);
        if (name == "length") return Variant::lng(int32_t(value.size()));
        if (name == "submatches") return subs;
        raise(438);
    }
    bool hasDefault() const override { return true; }
    Variant callDefault(Interp&, ArgPack& a) override {
        if (a.n) raise(450);
        return Variant::str(value);
    }
};

// Execute's result: its matches in order.
struct Matches final : ItemList {
    const char* typeName() const override { return "IMatchCollection2"; }
};

struct RegExpObj final : NativeObj {
    std::string pattern;
    bool icase = false, global = false, multiline = false;
    std::unique_ptr<Regex> compiled;

    const char* typeName() const override { return "IRegExp2"; }

    // Recompiles only when nothing is compiled yet or IgnoreCase has changed. A new Pattern text
    // clears `compiled` in set. A compile error is raised from Test, Execute or Replace, not from
    // setting Pattern, and leaves `compiled` unchanged. Multiline is stamped on every call because
    // only the matcher reads it.
    const Regex& regex(const CallBudget& limits) {
        if (!compiled || compiled->icase != icase) {
            auto re = std::make_unique<Regex>();
            re->icase = icase;
            Compiler(pattern, icase, limits).run(re->programs, re->sets, re->groups, re->marks);
            compiled = std::move(re);
        }
        compiled->multiline = multiline;
        return *compiled;
    }

    Variant get(Interp& in, const std::string& name, ArgPack& a) override {
        auto noArgs = [&] { if (a.n) raise(450); };
        if (name == "pattern") { noArgs(); return Variant::str(pattern); }
        if (name == "ignorecase") { noArgs(); return Variant::boolean(icase); }
        if (name == "global") { noArgs(); return Variant::boolean(global); }
        if (name == "multiline") { noArgs(); return Variant::boolean(multiline); }
        if (name == "test") {
            if (a.n != 1) raise(450);
            std::string s = toStr(a[0]);
            Matcher m(in, regex(in.limits), s);
            // Test is true when a match exists at any position.
            return Variant::boolean(m.search(0));
        }
        if (name == "execute") {
            if (a.n != 1) raise(450);
            std::string s = toStr(a[0]);
            const Regex& re = regex(in.limits);
            Matcher m(in, re, s);
            // The list is wrapped in a Variant right away. Each match object is likewise wrapped
            // as soon as it is made.
            auto* list = new Matches;
            Variant result = Variant::object(list);
            size_t from = 0;
            while (from <= s.size() && m.search(from)) {
                auto* match = new Match;
                Variant mv = Variant::object(match);
                // caps[0] and caps[1] are set by the Save 0 and Save 1 that wrap the main program.
                size_t b = size_t(m.caps[0]), e = size_t(m.caps[1]);
                match->first = int32_t(b);
                match->value = s.substr(b, e - b);
                auto* subs = new SubMatches;
                match->subs = Variant::object(subs);
                for (int g = 1; g <= re.groups; ++g) {
                    int gb = m.caps[size_t(2 * g)], ge = m.caps[size_t(2 * g + 1)];
                    // A group that took no part in the match yields an Empty Variant.
                    subs->items_.push_back(gb >= 0 && ge >= gb ? Variant::str(s.substr(size_t(gb), size_t(ge - gb))) : Variant());
                }
                list->items_.push_back(std::move(mv));
                // Growing beyond kMaxMatches match objects raises 7.
                if (list->items_.size() > kMaxMatches) raise(7);
                if (!global) break;
                // After an empty match the next search starts one byte later, so each position
                // yields at most one match. "x*" on "ab" gives three empty matches, at 0, 1 and 2.
                from = e > b ? e : e + 1;
            }
            return result;
        }
        if (name == "replace") {
            if (a.n != 2) raise(450);
            std::string s = toStr(a[0]), with = toStr(a[1]);
            const Regex& re = regex(in.limits);
            Matcher m(in, re, s);
            std::string out;
            size_t from = 0, copied = 0;
            while (from <= s.size() && m.search(from)) {
                size_t b = size_t(m.caps[0]), e = size_t(m.caps[1]);
                // The text between the previous match and this one is copied unchanged.
                out.append(s, copied, b - copied);
                expand(out, with, s, m.caps, re.groups);
                if (out.size() > kMaxString) raise(7);
                copied = e;
                if (!global) break;
                from = e > b ? e : e + 1;
                // An empty match also copies the byte it stands on. Replacing "x*" with "-" in
                // "abc", Global on, traces as "-a", "-b", "-c", then a last empty match at 3,
                // giving "-a-b-c-".
                if (e == b && b < s.size()) { out += s[b]; copied = b + 1; }
            }
            if (copied < s.size()) out.append(s, copied, std::string::npos);
            return Variant::str(std::move(out));
        }
        raise(438);
    }

    // $& $` $' $$ $n $nn in a replacement text.
    static void expand(std::string& out, const std::string& with, const std::string& s, const std::vector<int>& caps, int groups) {
        for (size_t k = 0; k < with.size(); ++k) {
            char c = with[k];
            if (c != '$' || k + 1 >= with.size()) { out += c; continue; }
            char d = with[k + 1];
            if (d == '$') { out += '$'; ++k; continue; }
            if (d == '&') { out.append(s, size_t(caps[0]), size_t(caps[1] - caps[0])); ++k; continue; }
            if (d == '`') { out.append(s, 0, size_t(caps[0])); ++k; continue; }
            if (d == '\'') { out.append(s, size_t(caps[1]), std::string::npos); ++k; continue; }
            if (d >= '0' && d <= '9') {
                int g = d - '0';
                size_t used = 1;
                // Two digits are read only when they form a group number that exists. With one
                // group, "$12" is group 1 followed by "2". "$0" or any other missing group keeps
                // the '$', and the digit is copied on the next pass.
                if (k + 2 < with.size() && with[k + 2] >= '0' && with[k + 2] <= '9' && g * 10 + (with[k + 2] - '0') <= groups) {
                    g = g * 10 + (with[k + 2] - '0');
                    used = 2;
                }
                if (g >= 1 && g <= groups) {
                    int gb = caps[size_t(2 * g)], ge = caps[size_t(2 * g + 1)];
                    if (gb >= 0 && ge >= gb) out.append(s, size_t(gb), size_t(ge - gb));
                    k += used;
                    continue;
                }
            }
            out += c;
        }
    }

    // A Pattern over kMaxPattern raises 5017 at assignment time. The compiled form is dropped only
    // when the text actually differs. Property names are compared exactly as lowercase strings,
    // and any other name raises 438.
    void set(Interp&, const std::string& name, const Variant& v) override {
        if (name == "pattern") {
            std::string p = toStr(v);
            if (p.size() > kMaxPattern) raise(5017);
            if (p != pattern) compiled.reset();
            pattern = std::move(p);
        } else if (name == "ignorecase") icase = toBool(v);
        else if (name == "global") global = toBool(v);
        else if (name == "multiline") multiline = toBool(v);
        else raise(438);
    }
};

}  // namespace

// Each call makes a new object, with an empty Pattern and every flag False.
Variant makeRegExp(Interp&) { return Variant::object(new RegExpObj); }

}  // namespace gorvik::vbs
