/*
 * Provides the core of the script's values. This covers error numbers and their texts, reference
 * counts and byte accounting for strings, arrays and objects, and conversions between Variant
 * types. It also holds the arithmetic, logical and comparison operators built on those
 * conversions. Every charge is checked against the calling thread's MemBudget, installed with
 * setMemBudget, and against one process-wide byte total, and a failed charge raises error 7.
 * binaryOp routes each operator to helpers that choose the result type from the operands' kinds:
 * arithmetic, integral, logical or compare. release queues objects freed during another free, so
 * chains are destroyed in a loop rather than by nested calls.
 */
#include "scripting/vbscript/variant.h"

#include <utility>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace gorvik::vbs {

// ---------------------------------------------------------------- errors

const char* standardDescription(int number) {
    // An unlisted number gets "Unknown runtime error". Both raise overloads build VbError from
    // these texts.
    switch (number) {
    case 3: return "Return without GoSub";
    case 5: return "Invalid procedure call or argument";
    case 6: return "Overflow";
    case 7: return "Out of memory";
    case 9: return "Subscript out of range";
    case 10: return "This array is fixed or temporarily locked";
    case 11: return "Division by zero";
    case 13: return "Type mismatch";
    case 14: return "Out of string space";
    case 28: return "Out of stack space";
    case 35: return "Sub or Function not defined";
    case 48: return "Error in loading DLL";
    case 52: return "Bad file name or number";
    case 53: return "File not found";
    case 54: return "Bad file mode";
    case 55: return "File already open";
    case 57: return "Device I/O error";
    case 58: return "File already exists";
    case 61: return "Disk full";
    case 62: return "Input past end of file";
    case 67: return "Too many files";
    case 68: return "Device unavailable";
    case 70: return "Permission denied";
    case 71: return "Disk not ready";
    case 74: return "Can't rename with different drive";
    case 75: return "Path/File access error";
    case 76: return "Path not found";
    case 51: return "Internal error";
    case 92: return "For loop not initialized";
    case 91: return "Object variable not set";
    case 94: return "Invalid use of Null";
    case 322: return "Can't create necessary temporary file";
    case 424: return "Object required";
    case 429: return "ActiveX component can't create object";
    case 430: return "Class doesn't support Automation";
    case 432: return "File name or class name not found during Automation operation";
    case 440: return "Automation error";
    case 438: return "Object doesn't support this property or method";
    case 445: return "Object doesn't support this action";
    case 446: return "Object doesn't support named arguments";
    case 447: return "Object doesn't support current locale setting";
    case 448: return "Named argument not found";
    case 449: return "Argument not optional";
    case 450: return "Wrong number of arguments or invalid property assignment";
    case 451: return "Object not a collection";
    case 453: return "Specified DLL function not found";
    case 455: return "Code resource lock error";
    case 457: return "This key is already associated with an element of this collection";
    case 458: return "Variable uses an Automation type not supported in VBScript";
    case 462: return "The remote server machine does not exist or is unavailable";
    case 481: return "Invalid picture";
    case 500: return "Variable is undefined";
    case 501: return "Illegal assignment";
    case 505: return "Invalid or unqualified reference";
    case 502: return "Object not safe for scripting";
    case 503: return "Object not safe for initializing";
    case 504: return "Object not safe for creating";
    case 506: return "Class not defined";
    case 507: return "An exception occurred";
    case 5016: return "Regular expression object expected";
    case 5017: return "Syntax error in regular expression";
    case 5018: return "Unexpected quantifier";
    case 5019: return "Expected ']' in regular expression";
    case 5020: return "Expected ')' in regular expression";
    case 5021: return "Invalid range in character set";
    case 32811: return "Element not found";
    default: return "Unknown runtime error";
    }
}

void raise(int number) { throw VbError{number, standardDescription(number)}; }

// Positive numbers from 1 to 65535 are kept, and zero or anything larger raises 5. A negative code
// whose high word is 0x800A keeps its low word, so 0x800A000D (-2146828275) becomes 13. The listed
// codes map to their runtime equivalents, and any other negative is returned unchanged.
int32_t errorNumberOf(int32_t n) {
    if (n == 0) raise(5);
    if (n > 0) {
        if (n > 65535) raise(5);
        return n;
    }
    uint32_t u = uint32_t(n);
    if ((u & 0xFFFF0000u) == 0x800A0000u) return int32_t(u & 0xFFFF);  // the engine's own errors
    switch (u) {
    case 0x8007000Eu: return 7;     // out of memory
    case 0x80070057u: return 5;     // invalid argument
    case 0x80070005u: return 70;    // access denied
    case 0x80070002u: return 53;    // file not found
    case 0x80070003u: return 76;    // path not found
    case 0x80004001u: return 445;   // not implemented
    case 0x80004002u: return 430;   // no such interface
    case 0x80020003u: case 0x80020006u: return 438;  // member not found, unknown name
    case 0x80020004u: return 448;   // parameter not found
    case 0x80020005u: return 13;    // type mismatch
    case 0x8002000Au: return 6;     // overflow
    case 0x8002000Bu: return 9;     // bad index
    case 0x8002000Eu: return 450;   // bad parameter count
    case 0x80020012u: return 11;    // division by zero
    default: return n;
    }
}
void raise(int number, std::string description) { throw VbError{number, std::move(description)}; }

// ---------------------------------------------------------------- counting

namespace {
// Objects whose count reached zero while another one was being freed.
thread_local std::vector<Counted*> pendingFree;
// freeing is true while release is destroying objects. Counts that reach zero in the meantime are
// queued in pendingFree.
thread_local bool freeing = false;

// finalize decides whether the object is deleted now. When it returns false the object is left
// alone.
void destroy(Counted* c) {
    if (c->finalize()) delete c;
}
}  // namespace

namespace {
// Shared by all hosts (a value may be freed on another thread than the one
// that made it).
std::atomic<size_t> liveBytes{0};
}  // namespace

namespace {
// A null budget means only the process-wide cap applies on this thread.
thread_local MemBudget* currentBudget = nullptr;
}  // namespace

// Returns the previous budget so that the caller can put it back.
MemBudget* setMemBudget(MemBudget* budget) { return std::exchange(currentBudget, budget); }

void chargeBytes(size_t bytes) {
    // The test is written as a subtraction so that it cannot overflow. With limit 100 and used 90,
    // a charge of 20 fails because 90 > 100−20.
    if (MemBudget* b = currentBudget; b && (bytes > b->limit || b->used > b->limit - bytes)) raise(7);
    // The byte total is added first and undone on failure. Since the add is atomic, racing charges
    // cannot together push the total past kMaxLiveBytes.
    size_t before = liveBytes.fetch_add(bytes, std::memory_order_relaxed);
    if (bytes > kMaxLiveBytes || before > kMaxLiveBytes - bytes) {
        liveBytes.fetch_sub(bytes, std::memory_order_relaxed);
        raise(7);
    }
    // The budget is updated only after both checks pass, so a failed charge leaves `used`
    // untouched.
    if (currentBudget) currentBudget->used += bytes;
}

void refundBytes(size_t bytes) {
    liveBytes.fetch_sub(bytes, std::memory_order_relaxed);
    // The refund clamps at zero, because bytes charged under another budget, or under none, may be
    // refunded under this one.
    if (MemBudget* b = currentBudget) b->used -= bytes < b->used ? bytes : b->used;
}

// Charges the growth of `data` since the last call, or refunds the shrinkage. It is meant to run
// after each resize.
void Array::account() {
    size_t now = data.size() * sizeof(Variant);
    if (now > charged) chargeBytes(now - charged);
    else refundBytes(charged - now);
    charged = now;
}

void retain(Counted* c) { ++c->refs; }

// Objects that reach zero while another is being destroyed are queued. The outermost call then
// drains the queue last-in first-out. Native stack depth stays constant even when each finalize
// releases the next object in a long chain.
void release(Counted* c) {
    if (--c->refs > 0) return;
    if (freeing) { pendingFree.push_back(c); return; }
    freeing = true;
    destroy(c);
    while (!pendingFree.empty()) {
        Counted* next = pendingFree.back();
        pendingFree.pop_back();
        destroy(next);
    }
    freeing = false;
}

void Variant::hold() {
    // A null pointer stands for the empty string or for Nothing, so only a real Str or Obj gains a
    // reference.
    if (t == VT::String) { if (s) ++s->refs; }
    else if (t == VT::Object) { if (o) ++o->refs; }
    else if (a->locks > 0) {
        // An element of this array is passed ByRef right now: the copy must
        // not share storage with it.
        // (A failed charge cannot be raised from a copy: it is only counted.)
        auto* c = new Array;
        c->upper = a->upper;
        c->data = a->data;
        c->fixed = a->fixed;
        c->refs = 1;
        // These bytes go straight onto liveBytes, bypassing chargeBytes and its limits, so making
        // the copy cannot throw.
        c->charged = c->data.size() * sizeof(Variant);
        liveBytes.fetch_add(c->charged, std::memory_order_relaxed);
        a = c;
    } else {
        ++a->refs;
    }
}

void Variant::drop() {
    // drop reverses hold, picking whichever pointer this type uses.
    Counted* c = t == VT::String ? static_cast<Counted*>(s) : t == VT::Object ? static_cast<Counted*>(o) : a;
    if (c) release(c);
}

Variant Variant::str(std::string_view x) {
    Variant v;
    v.t = VT::String;
    v.s = nullptr;
    // Empty text is stored as a null Str, and no bytes are charged for it. sv() turns that back
    // into an empty view. Text over kMaxString raises 7 before any charge.
    if (!x.empty()) {
        if (x.size() > kMaxString) raise(7);
        chargeBytes(x.size());
        v.s = new Str;
        v.s->charged = x.size();
        v.s->text.assign(x);
        v.s->refs = 1;
    }
    return v;
}

Variant Variant::str(std::string&& x) {
    Variant v;
    v.t = VT::String;
    v.s = nullptr;
    if (!x.empty()) {
        if (x.size() > kMaxString) raise(7);
        chargeBytes(x.size());
        v.s = new Str;
        v.s->charged = x.size();
        v.s->text = std::move(x);
        v.s->refs = 1;
    }
    return v;
}

Variant Variant::object(Obj* o) {
    Variant v;
    v.t = VT::Object;
    v.o = o;
    // Passing null gives Nothing.
    if (o) ++o->refs;
    return v;
}

Variant Variant::array(Array* a) {
    Variant v;
    v.t = VT::Array;
    v.a = a;
    ++a->refs;
    return v;
}

Variant Variant::currency(double x) {
    // Rounds to four decimal places with nearbyint. 1.23456 becomes 12345.6, then 12346, then
    // 1.2346. The negated test also rejects NaN, which raises 6 like any value out of range.
    double r = std::nearbyint(x * 10000.0) / 10000.0;
    if (!(std::fabs(r) <= 922337203685477.5807)) raise(6);
    Variant v;
    v.t = VT::Currency;
    v.d = r;
    return v;
}

std::string_view Variant::sv() const { return s ? std::string_view(s->text) : std::string_view(); }

// ---------------------------------------------------------------- arrays

Array* Array::make(const std::vector<int32_t>& upper) {
    // There may be at most 60 dimensions, and each upper bound must be at least -1. A bound of -1
    // wraps size_t(-1)+1 to 0, giving an empty array. The element count is checked against
    // kMaxArray after each factor. {2,3} gives 3×4 = 12 elements.
    if (upper.empty() || upper.size() > 60) raise(9);
    size_t n = 1;
    for (int32_t u : upper) {
        if (u < -1) raise(9);
        n *= size_t(u) + 1;
        if (n > kMaxArray) raise(7);
    }
    chargeBytes(n * sizeof(Variant));
    auto* a = new Array;
    a->charged = n * sizeof(Variant);
    a->upper = upper;
    a->data.resize(n);
    return a;
}

// The first index varies fastest. With upper {2,3}, index (1,2) is at 1 + 2×3 = 7. A wrong index
// count or an index out of range raises 9.
size_t Array::offset(const Variant* idx, size_t n) const {
    if (n != upper.size()) raise(9);
    size_t off = 0, stride = 1;
    for (size_t k = 0; k < n; ++k) {
        int32_t x = toLong(idx[k]);
        if (x < 0 || x > upper[k]) raise(9);
        off += size_t(x) * stride;
        stride *= size_t(upper[k]) + 1;
    }
    return off;
}

// ---------------------------------------------------------------- conversions

double bankRound(double x) { return std::nearbyint(x); }

// Leading and trailing spaces, tabs, CR and LF are ignored. Hex and octal forms use '&'. Otherwise
// only plain decimal with an optional sign, fraction and exponent is accepted. The function
// returns false rather than raising, and callers turn that into error 13.
bool parseNumber(std::string_view in, double& out) {
    size_t b = 0, e = in.size();
    while (b < e && (in[b] == ' ' || in[b] == '\t' || in[b] == '\r' || in[b] == '\n')) ++b;
    while (e > b && (in[e - 1] == ' ' || in[e - 1] == '\t' || in[e - 1] == '\r' || in[e - 1] == '\n')) --e;
    std::string_view s = in.substr(b, e - b);
    if (s.empty()) return false;
    // "&H" means hex, while "&O" or a bare "&" means octal. Any digit too large for the base
    // rejects the whole text.
    if (s[0] == '&') {  // &H1F, &O17, &17
        size_t k = 1;
        int base = 8;
        if (k < s.size() && (s[k] == 'h' || s[k] == 'H')) { base = 16; ++k; }
        else if (k < s.size() && (s[k] == 'o' || s[k] == 'O')) ++k;
        if (k >= s.size()) return false;
        uint64_t v = 0;
        for (; k < s.size(); ++k) {
            char c = s[k];
            int dgt = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
            if (dgt >= base) return false;
            v = v * base + dgt;
            if (v > 0xFFFFFFFFull) return false;
        }
        // Values up to 0xFFFF are read as signed 16-bit and larger ones as signed 32-bit. "&HFFFF"
        // gives -1, "&H10000" gives 65536, and "&HFFFFFFFF" gives -1.
        out = v <= 0xFFFF ? double(int16_t(uint16_t(v))) : double(int32_t(uint32_t(v)));
        return true;
    }
    // [sign] digits [. digits] [e [sign] digits]
    size_t k = 0;
    if (s[k] == '+' || s[k] == '-') ++k;
    size_t digits = 0;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9') { ++k; ++digits; }
    if (k < s.size() && s[k] == '.') {
        ++k;
        while (k < s.size() && s[k] >= '0' && s[k] <= '9') { ++k; ++digits; }
    }
    // Digits are counted across both parts, so ".5" and "5." pass while "." and "-" fail.
    if (digits == 0) return false;
    if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
        ++k;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        size_t ed = 0;
        while (k < s.size() && s[k] >= '0' && s[k] <= '9') { ++k; ++ed; }
        if (ed == 0) return false;
    }
    if (k != s.size()) return false;
    // strtod needs a terminated string, and the view is not guaranteed to be one.
    std::string copy(s);
    double v = std::strtod(copy.c_str(), nullptr);
    // Overflow to infinity, as in "1e400", is rejected.
    if (!std::isfinite(v)) return false;
    out = v;
    return true;
}

double toDouble(const Variant& in) {
    const Variant& v = in.deref();
    switch (v.t) {
    case VT::Empty: return 0;
    case VT::Null: raise(94);
    // Boolean gives its stored integer. Null raises 94, and text that is not a number raises 13,
    // as do arrays and objects.
    case VT::Integer: case VT::Long: case VT::Byte: case VT::Boolean: return v.i;
    case VT::Single: case VT::Double: case VT::Date: case VT::Currency: return v.d;
    case VT::String: {
        double d;
        if (!parseNumber(v.sv(), d)) raise(13);
        return d;
    }
    default: raise(13);
    }
}

int32_t toLong(const Variant& in) {
    const Variant& v = in.deref();
    switch (v.t) {
    case VT::Integer: case VT::Long: case VT::Byte: case VT::Boolean: return v.i;
    default: {
        // Non-integer types are rounded half to even under the default rounding mode, then
        // range-checked. 2.5 gives 2, 3.5 gives 4, and 2147483647.6 raises 6.
        double d = bankRound(toDouble(v));
        if (!(d >= -2147483648.0 && d <= 2147483647.0)) raise(6);
        return int32_t(d);
    }
    }
}

int32_t toInteger(const Variant& v) {
    int32_t x = toLong(v);
    // Integer range is -32768 to 32767, and anything outside raises 6.
    if (x < -32768 || x > 32767) raise(6);
    return x;
}

bool booleanText(std::string_view s, bool& out) {
    auto is = [&](const char* word) {
        const size_t n = std::strlen(word);
        // The whole string must match, case-insensitively, with no trimming, so " true" is not
        // accepted.
        return s.size() == n && strncasecmp(s.data(), word, n) == 0;
    };
    if (is("true") || is("#true#")) out = true;
    else if (is("false") || is("#false#")) out = false;
    else return false;
    return true;
}

bool toBool(const Variant& in) {
    const Variant& v = in.deref();
    switch (v.t) {
    case VT::Empty: return false;
    case VT::Null: raise(94);
    case VT::Integer: case VT::Long: case VT::Byte: case VT::Boolean: return v.i != 0;
    case VT::Single: case VT::Double: case VT::Date: case VT::Currency: return v.d != 0;
    case VT::String: {
        std::string_view s = v.sv();
        bool b;
        // True and False as words count first. Other text must be a number, and any non-zero value
        // is True.
        if (booleanText(s, b)) return b;
        double d;
        if (!parseNumber(s, d)) raise(13);
        return d != 0;
    }
    default: raise(13);
    }
}

std::string formatDouble(double d, int digits) {
    // Zero is handled first, so -0 also prints as "0". Otherwise %G keeps `digits` significant
    // figures. 0.1 gives "0.1", 1e20 gives "1E+20", and 1234567.8 with 7 digits gives "1234568".
    if (d == 0) return "0";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*G", digits, d);
    return buf;
}

namespace {
// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    // The day count is shifted to start on 0000-03-01, which is 719468 days before 1970-01-01, so
    // each leap day falls at the end of a year. Eras of 400 years, or 146097 days, let the rest
    // work with small unsigned numbers. Months are counted from March and mapped back at the end.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}
}  // namespace

std::string formatDate(double v) {
    // A magnitude of 3e6 or more, or NaN, is shown as a plain number.
    if (!(std::fabs(v) < 3e6)) return formatDouble(v, 15);
    double dayPart = std::trunc(v);
    // The time is taken from the absolute fraction, so negative dates still show a forward time.
    // Rounding to whole seconds can reach 86400, which moves the day one further from zero.
    long secs = std::lround(std::fabs(v - dayPart) * 86400.0);
    if (secs >= 86400) { secs -= 86400; dayPart += v < 0 ? -1 : 1; }
    std::string out;
    char buf[64];
    // Day 0 (12/30/1899) shows as its time alone: "12:00:00 AM".
    if (dayPart != 0) {
        int64_t y; unsigned m, d;
        // 25569 is the day count from 12/30/1899 to 1/1/1970. For example, 1.5 gives "12/31/1899
        // 12:00:00 PM".
        civilFromDays(int64_t(dayPart) - 25569, y, m, d);
        std::snprintf(buf, sizeof buf, "%u/%u/%lld", m, d, (long long)y);
        out = buf;
    }
    // Midnight shows no time unless the day is 0.
    if (secs != 0 || dayPart == 0) {
        long h = secs / 3600, mi = secs / 60 % 60, s = secs % 60;
        std::snprintf(buf, sizeof buf, "%s%ld:%02ld:%02ld %s", out.empty() ? "" : " ",
                      h % 12 == 0 ? 12 : h % 12, mi, s, h < 12 ? "AM" : "PM");
        out += buf;
    }
    return out;
}

std::string toStr(const Variant& in) {
    const Variant& v = in.deref();
    switch (v.t) {
    case VT::Empty: return {};
    case VT::Null: raise(94);
    case VT::Integer: case VT::Long: case VT::Byte: return std::to_string(v.i);
    case VT::Boolean: return v.i ? "True" : "False";
    case VT::Single: return formatDouble(v.d, 7);
    case VT::Double: return formatDouble(v.d, 15);
    case VT::Date: return formatDate(v.d);
    case VT::Currency: {
        char buf[64];
        // Four decimals, then trailing zeros and any bare '.' are stripped. 1.5 gives "1.5" and 3
        // gives "3". A rounded negative zero shows as "0".
        std::snprintf(buf, sizeof buf, "%.4f", v.d);
        std::string out = buf;
        while (out.back() == '0') out.pop_back();
        if (out.back() == '.') out.pop_back();
        if (out == "-0") out = "0";
        return out;
    }
    case VT::String: return std::string(v.sv());
    default: raise(13);
    }
}

int varTypeNumber(const Variant& in) {
    const Variant& v = in.deref();
    switch (v.t) {
    case VT::Empty: return 0;
    case VT::Null: return 1;
    case VT::Integer: return 2;
    case VT::Long: return 3;
    case VT::Single: return 4;
    case VT::Double: return 5;
    case VT::Date: return 7;
    case VT::Currency: return 6;
    case VT::String: return 8;
    case VT::Object: return 9;
    case VT::Boolean: return 11;
    case VT::Byte: return 17;
    // 8204 is 8192 plus 12, meaning an array of Variants.
    case VT::Array: return 8204;
    default: return 0;
    }
}

const char* typeName(const Variant& in) {
    const Variant& v = in.deref();
    switch (v.t) {
    case VT::Empty: return "Empty";
    case VT::Null: return "Null";
    case VT::Integer: return "Integer";
    case VT::Long: return "Long";
    case VT::Single: return "Single";
    case VT::Double: return "Double";
    case VT::Date: return "Date";
    case VT::Currency: return "Currency";
    case VT::String: return "String";
    case VT::Object: return v.o ? "Object" : "Nothing";
    case VT::Boolean: return "Boolean";
    case VT::Byte: return "Byte";
    case VT::Array: return "Variant()";
    default: return "Unknown";
    }
}

// ---------------------------------------------------------------- operators

namespace {

// Arithmetic ranks: the result of + - * is the wider operand's type.
enum Rank { RByte, RInteger, RLong, RCurrency, RSingle, RDouble, RDate };

// Converts an operand for arithmetic: its rank and value.
Rank arith(const Variant& v, int64_t& iv, double& dv) {
    // Empty and Boolean rank as Integer. Text is parsed to a Double, and other types raise 13.
    // Null is handled by callers beforehand.
    switch (v.t) {
    case VT::Empty: iv = 0; return RInteger;
    case VT::Boolean: iv = v.i; return RInteger;
    case VT::Byte: iv = v.i; return RByte;
    case VT::Integer: iv = v.i; return RInteger;
    case VT::Long: iv = v.i; return RLong;
    case VT::Single: dv = v.d; return RSingle;
    case VT::Double: dv = v.d; return RDouble;
    case VT::Date: dv = v.d; return RDate;
    case VT::Currency: dv = v.d; return RCurrency;
    case VT::String:
        if (!parseNumber(v.sv(), dv)) raise(13);
        return RDouble;
    default: raise(13);
    }
}

// An exact integer result in the narrowest type from `rank` up that holds it.
Variant fitInteger(int64_t x, Rank rank) {
    // 200+100 in Bytes gives Integer 300, and 30000+30000 in Integers gives Long 60000. Results
    // beyond Long become Double. Operands hold at most 32 bits, so the int64 sum or product cannot
    // overflow.
    if (rank == RByte && x >= 0 && x <= 255) return Variant::byte(int32_t(x));
    if (rank <= RInteger && x >= -32768 && x <= 32767) return Variant::integer(int32_t(x));
    if (x >= INT32_MIN && x <= INT32_MAX) return Variant::lng(int32_t(x));
    return Variant::dbl(double(x));
}

Variant fitReal(double x, Rank rank) {
    // Infinity or NaN raises 6. A Single result beyond FLT_MAX becomes a Double.
    if (!std::isfinite(x)) raise(6);
    if (rank == RDate) return Variant::date(x);
    if (rank == RCurrency) return Variant::currency(x);
    if (rank == RSingle && std::fabs(x) <= FLT_MAX) return Variant::single(x);
    return Variant::dbl(x);
}

Variant arithmetic(Op op, const Variant& a, const Variant& b) {
    int64_t ia = 0, ib = 0;
    double da = 0, db = 0;
    Rank ra = arith(a, ia, da), rb = arith(b, ib, db);
    // The wider rank wins, except that Long with Single, and Currency with Single or Double, give
    // Double.
    Rank r = ra > rb ? ra : rb;
    if ((ra == RLong && rb == RSingle) || (ra == RSingle && rb == RLong)) r = RDouble;
    if ((ra == RCurrency || rb == RCurrency) && (r == RSingle || r == RDouble)) r = RDouble;
    if (r <= RLong) {
        int64_t x = op == Op::Add ? ia + ib : op == Op::Sub ? ia - ib : ia * ib;
        return fitInteger(x, r);
    }
    if (ra <= RLong) da = double(ia);
    if (rb <= RLong) db = double(ib);
    // Date times anything, and Date minus Date (a day count), are Doubles. Date plus a number
    // stays a Date.
    if (op == Op::Mul && r == RDate) r = RDouble;
    if (op == Op::Sub && ra == RDate && rb == RDate) r = RDouble;
    double x = op == Op::Add ? da + db : op == Op::Sub ? da - db : da * db;
    return fitReal(x, r);
}

// Operand of \ Mod And Or ...: a whole number; `narrow` stays true while
// every operand is Byte/Integer/Boolean/Empty.
int64_t integral(const Variant& v, bool& narrow, bool& bytes) {
    // Byte keeps both flags. Boolean and Integer clear `bytes`. Empty, Long and every other type
    // clear both. Those other types are rounded through toLong, so 7.5 is taken as 8.
    switch (v.t) {
    case VT::Empty: narrow = bytes = false; return 0;
    case VT::Boolean: case VT::Integer: bytes = false; return v.i;
    case VT::Byte: return v.i;
    case VT::Long: narrow = bytes = false; return v.i;
    default: narrow = bytes = false; return toLong(v);
    }
}

Variant integralResult(int64_t x, bool narrow, bool bytes) {
    // If every operand was a Byte, the low 8 bits are kept. Otherwise the result is an Integer if
    // it is narrow and fits, a Long if it fits, and otherwise error 6.
    if (bytes) return Variant::byte(int32_t(x & 0xFF));
    if (narrow && x >= -32768 && x <= 32767) return Variant::integer(int32_t(x));
    if (x < INT32_MIN || x > INT32_MAX) raise(6);
    return Variant::lng(int32_t(x));
}

bool isNull(const Variant& v) { return v.t == VT::Null; }

Variant logical(Op op, const Variant& a, const Variant& b) {
    // The words True and False (also as #TRUE# and #FALSE#) in text take
    // part as the Booleans they name; other text as the number it holds.
    bool named;
    // Text "True" or "False" on either side is swapped for a Boolean and the call restarts.
    if (a.t == VT::String && booleanText(a.sv(), named)) return logical(op, Variant::boolean(named), b);
    if (b.t == VT::String && booleanText(b.sv(), named)) return logical(op, a, Variant::boolean(named));
    if (a.t == VT::Boolean && b.t == VT::Boolean) {
        bool x = a.i != 0, y = b.i != 0;
        switch (op) {
        case Op::And: return Variant::boolean(x && y);
        case Op::Or: return Variant::boolean(x || y);
        case Op::Xor: return Variant::boolean(x != y);
        case Op::Eqv: return Variant::boolean(x == y);
        // Imp is the remaining case: it is false only for True Imp False.
        default: return Variant::boolean(!x || y);
        }
    }
    bool narrow = true, bytes = true;
    if (isNull(a) || isNull(b)) {
        // Null And 0 is 0; Null Or x is x unless x is 0; a Imp b is
        // (Not a) Or b. Everything else with Null is Null.
        bool useNot = op == Op::Imp && !isNull(a);
        // For a Imp b with a non-null, Not a is formed and the rest goes through as Or. False Imp
        // Null becomes True Or Null, which is True. Null And 0 gives Integer 0.
        Variant notA = useNot ? notOp(a) : Variant();
        if (op == Op::Imp) op = Op::Or;
        const Variant& other = isNull(a) ? b : useNot ? notA : a;
        if (isNull(other)) return Variant::null();
        int64_t x = integral(other, narrow, bytes);
        bool isBool = other.t == VT::Boolean;
        auto result = [&](int64_t r) { return isBool ? Variant::boolean(r != 0) : integralResult(r, narrow, bytes); };
        if (op == Op::And && x == 0) return result(0);
        if (op == Op::Or && x != 0) return result(x);
        return Variant::null();
    }
    int64_t x = integral(a, narrow, bytes), y = integral(b, narrow, bytes);
    // Whole numbers are combined bitwise as 32-bit values. 5 And 3 gives 1. Eqv is the complement
    // of Xor, and Imp is (Not x) Or y.
    int32_t xi = int32_t(x), yi = int32_t(y);
    int32_t r;
    switch (op) {
    case Op::And: r = xi & yi; break;
    case Op::Or: r = xi | yi; break;
    case Op::Xor: r = xi ^ yi; break;
    case Op::Eqv: r = ~(xi ^ yi); break;
    default: r = ~xi | yi; break;
    }
    return integralResult(r, narrow, bytes);
}

}  // namespace

int compare(const Variant& a, const Variant& b, bool textMode) {
    // Returns -1, 0 or 1, or 2 when either side is Null, which callers turn into Null. Objects and
    // arrays raise 13.
    if (a.t == VT::Null || b.t == VT::Null) return 2;
    if (a.t == VT::Object || b.t == VT::Object || a.t == VT::Array || b.t == VT::Array) raise(13);
    bool as = a.t == VT::String, bs = b.t == VT::String;
    if (as && bs) {
        std::string_view x = a.sv(), y = b.sv();
        int c;
        if (textMode) {
            size_t n = x.size() < y.size() ? x.size() : y.size();
            // In text mode the common prefix is compared case-insensitively, and the shorter
            // string sorts first, so "abc" against "ABCD" gives -1. Binary mode compares bytes, so
            // "B" sorts before "a".
            c = strncasecmp(x.data() ? x.data() : "", y.data() ? y.data() : "", n);
            if (c == 0) c = x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
        } else {
            c = x.compare(y);
        }
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (as || bs) {
        const Variant& other = as ? b : a;
        // Empty against text compares as "".
        if (other.t == VT::Empty) return compare(as ? a : Variant::str(""), as ? Variant::str("") : b, textMode);
        return as ? 1 : -1;  // numbers sort before text
    }
    if ((a.t == VT::Integer || a.t == VT::Long) && (b.t == VT::Integer || b.t == VT::Long))
        return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
    double x = toDouble(a), y = toDouble(b);
    // A Single against a Double compares at the Single's precision.
    if ((a.t == VT::Single && b.t == VT::Double) || (a.t == VT::Double && b.t == VT::Single)) {
        // Both sides are narrowed to float, so Single 0.1 equals Double 0.1.
        float fx = float(x), fy = float(y);
        return fx < fy ? -1 : fx > fy ? 1 : 0;
    }
    return x < y ? -1 : x > y ? 1 : 0;
}

int compareHard(const Variant& a, const Variant& b, bool hardA, bool hardB) {
    bool as = a.t == VT::String, bs = b.t == VT::String;
    // Flags matter only when exactly one side is text and the other a number. Every other mix goes
    // to compare.
    if (as == bs || a.t == VT::Null || b.t == VT::Null || a.t == VT::Empty || b.t == VT::Empty ||
        a.t == VT::Object || b.t == VT::Object || a.t == VT::Array || b.t == VT::Array)
        return compare(a, b);
    bool hardStr = as ? hardA : hardB, hardNum = as ? hardB : hardA;
    const Variant& s = as ? a : b;
    const Variant& n = as ? b : a;
    int c;
    if (hardNum) {
        // the string becomes a number (Type mismatch when it is not one)
        double d;
        if (!parseNumber(s.sv(), d)) raise(13);
        // A Single is passed as a Double, so this comparison is not narrowed to float precision.
        c = compare(Variant::dbl(d), n.t == VT::Single ? Variant::dbl(n.d) : n);
    } else if (hardStr) {
        c = compare(s, Variant::str(toStr(n)));
    } else {
        // With neither flag set, text sorts above numbers, as in compare.
        c = 1;
    }
    return as ? c : -c;
}

Variant compareOp(Op op, const Variant& a, const Variant& b, bool hardA, bool hardB) {
    int c = compareHard(a, b, hardA, hardB);
    if (c == 2) return Variant::null();
    bool r = op == Op::Eq ? c == 0 : op == Op::Ne ? c != 0 : op == Op::Lt ? c < 0
           : op == Op::Gt ? c > 0 : op == Op::Le ? c <= 0 : c >= 0;
    return Variant::boolean(r);
}

Variant binaryOp(Op op, const Variant& a, const Variant& b) {
    switch (op) {
    case Op::Add:
        // Two strings concatenate, and text plus Empty returns the text. Text with a number falls
        // through and is parsed as a Double.
        if (a.t == VT::String && b.t == VT::String) return binaryOp(Op::Cat, a, b);
        if ((a.t == VT::String && b.t == VT::Empty) || (a.t == VT::Empty && b.t == VT::String))
            return a.t == VT::String ? a : b;
        [[fallthrough]];
    case Op::Sub: case Op::Mul:
        if (isNull(a) || isNull(b)) return Variant::null();
        return arithmetic(op, a, b);
    case Op::Div: {
        if (isNull(a) || isNull(b)) return Variant::null();
        double x = toDouble(a), y = toDouble(b);
        // 0/0 raises 6, and any other division by zero raises 11.
        if (y == 0) raise(x == 0 ? 6 : 11);
        return fitReal(x / y, RDouble);
    }
    case Op::IDiv: case Op::Mod: {
        if (isNull(a) || isNull(b)) return Variant::null();
        bool narrow = true, bytes = true;
        int64_t x = integral(a, narrow, bytes), y = integral(b, narrow, bytes);
        if (y == 0) raise(11);
        return integralResult(op == Op::IDiv ? x / y : x % y, narrow, bytes);
    }
    case Op::Pow: {
        if (isNull(a) || isNull(b)) return Variant::null();
        double x = toDouble(a), y = toDouble(b);
        double r = std::pow(x, y);
        // (-8)^(1/3) is NaN and raises 5. 0^-1 is infinite with a zero base and raises 5. 10^400
        // raises 6.
        if (std::isnan(r)) raise(5);
        if (std::isinf(r)) raise(x == 0 ? 5 : 6);
        return Variant::dbl(r);
    }
    case Op::Cat: {
        if (isNull(a) && isNull(b)) return Variant::null();
        if (a.t == VT::String && b.t == VT::String) {
            // A null Str is the empty string, so the other operand is returned without copying.
            if (!a.s) return b;
            if (!b.s) return a;
        }
        // A single Null acts as "", so Null & "a" gives "a".
        std::string x = isNull(a) ? std::string() : toStr(a);
        std::string y = isNull(b) ? std::string() : toStr(b);
        if (x.size() + y.size() > kMaxString) raise(7);
        x += y;
        return Variant::str(std::move(x));
    }
    case Op::Eq: case Op::Ne: case Op::Lt: case Op::Gt: case Op::Le: case Op::Ge: {
        // Comparison here uses compare directly, without the flags used by compareOp.
        int c = compare(a, b);
        if (c == 2) return Variant::null();
        bool r = op == Op::Eq ? c == 0 : op == Op::Ne ? c != 0 : op == Op::Lt ? c < 0
               : op == Op::Gt ? c > 0 : op == Op::Le ? c <= 0 : c >= 0;
        return Variant::boolean(r);
    }
    case Op::And: case Op::Or: case Op::Xor: case Op::Eqv: case Op::Imp:
        return logical(op, a, b);
    default:
        // Any other operator raises 51.
        raise(51);
    }
}

Variant negate(const Variant& a) {
    switch (a.t) {
    case VT::Null: return Variant::null();
    case VT::Empty: return Variant::integer(0);
    // -(-32768) gives Long 32768, and Byte and Boolean negate to Integer. -2147483648 as a Long
    // becomes a Double.
    case VT::Boolean: case VT::Integer: return fitInteger(-int64_t(a.i), RInteger);
    case VT::Byte: return fitInteger(-int64_t(a.i), RInteger);
    case VT::Long: return fitInteger(-int64_t(a.i), RLong);
    case VT::Single: return Variant::single(-a.d);
    case VT::Date: return Variant::date(-a.d);
    case VT::Currency: return Variant::currency(-a.d);
    case VT::Double: return Variant::dbl(-a.d);
    // Text is parsed as a number, so "3" becomes Double -3. Arrays and objects raise 13.
    default: return Variant::dbl(-toDouble(a));
    }
}

Variant notOp(const Variant& a) {
    bool named;
    // Text True or False gives a Boolean. Empty gives Long -1. A Byte keeps 8 bits, so Not 0 is
    // 255. Types not listed become Long through toLong.
    if (a.t == VT::String && booleanText(a.sv(), named)) return Variant::boolean(!named);
    switch (a.t) {
    case VT::Null: return Variant::null();
    case VT::Boolean: return Variant::boolean(a.i == 0);
    case VT::Empty: return Variant::lng(-1);
    case VT::Byte: return Variant::byte(~a.i & 0xFF);
    case VT::Integer: return Variant::integer(~a.i);
    default: return Variant::lng(~toLong(a));
    }
}

}  // namespace gorvik::vbs
