// Built-in functions of numbers, text, conversions, arrays and the engine,
// each registered in a table with its name and arity, and the vb...
// constants. Nothing here reaches outside the engine: there is no file,
// process or network access, and CreateObject/GetObject always fail with
// error 429, so every program runs in the safe subset.
#include "scripting/vbscript/builtins.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <vector>

#include "scripting/vbscript/dates.h"
#include "scripting/vbscript/interp.h"
#include "scripting/vbscript/parser.h"

namespace gorvik::vbs {

namespace {

const std::unordered_map<std::string, Variant>& constants() {
    static const std::unordered_map<std::string, Variant> m = [] {
        std::unordered_map<std::string, Variant> c;
        // Integers where the value fits, as the language types them; the
        // colours and vbObjectError are Longs.
        auto i = [&](const char* n, int32_t v) {
            c.emplace(n, v >= -32768 && v <= 32767 ? Variant::integer(v) : Variant::lng(v));
        };
        auto l = [&](const char* n, int32_t v) { c.emplace(n, Variant::lng(v)); };
        c.emplace("vbcrlf", Variant::str("\r\n"));
        c.emplace("vbnewline", Variant::str("\r\n"));
        c.emplace("vbcr", Variant::str("\r"));
        c.emplace("vblf", Variant::str("\n"));
        c.emplace("vbtab", Variant::str("\t"));
        c.emplace("vbnullstring", Variant::str(""));
        c.emplace("vbnullchar", Variant::str(std::string(1, '\0')));
        c.emplace("vbformfeed", Variant::str("\f"));
        c.emplace("vbverticaltab", Variant::str("\v"));
        i("vbtrue", -1); i("vbfalse", 0); i("vbusedefault", -2);
        i("vbempty", 0); i("vbnull", 1); i("vbinteger", 2); i("vblong", 3); i("vbsingle", 4);
        i("vbdouble", 5); i("vbcurrency", 6); i("vbdate", 7); i("vbstring", 8); i("vbobject", 9);
        i("vberror", 10); i("vbboolean", 11); i("vbvariant", 12); i("vbdataobject", 13);
        i("vbdecimal", 14); i("vbbyte", 17); i("vbarray", 8192);
        i("vbbinarycompare", 0); i("vbtextcompare", 1);
        l("vbobjecterror", int32_t(0x80040000u));
        i("vbdatabasecompare", 2);
        i("vbusesystem", 0); i("vbusesystemdayofweek", 0); i("vbfirstjan1", 1); i("vbfirstfourdays", 2);
        i("vbfirstfullweek", 3);
        i("vbgeneraldate", 0); i("vblongdate", 1); i("vbshortdate", 2); i("vblongtime", 3); i("vbshorttime", 4);
        i("vbmsgboxhelpbutton", 16384); i("vbmsgboxsetforeground", 65536); i("vbmsgboxright", 524288);
        i("vbmsgboxrtlreading", 1048576);
        i("vbokonly", 0); i("vbokcancel", 1); i("vbabortretryignore", 2); i("vbyesnocancel", 3);
        i("vbyesno", 4); i("vbretrycancel", 5); i("vbcritical", 16); i("vbquestion", 32);
        i("vbexclamation", 48); i("vbinformation", 64); i("vbdefaultbutton1", 0);
        i("vbdefaultbutton2", 256); i("vbdefaultbutton3", 512); i("vbdefaultbutton4", 768);
        i("vbapplicationmodal", 0); i("vbsystemmodal", 4096);
        i("vbok", 1); i("vbcancel", 2); i("vbabort", 3); i("vbretry", 4); i("vbignore", 5);
        i("vbyes", 6); i("vbno", 7);
        l("vbblack", 0); l("vbred", 255); l("vbgreen", 65280); l("vbyellow", 65535);
        l("vbblue", 16711680); l("vbmagenta", 16711935); l("vbcyan", 16776960); l("vbwhite", 16777215);
        i("vbsunday", 1); i("vbmonday", 2); i("vbtuesday", 3); i("vbwednesday", 4);
        i("vbthursday", 5); i("vbfriday", 6); i("vbsaturday", 7);
        return c;
    }();
    return m;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool isNull(const Variant& v) { return v.t == VT::Null; }

// First match of `find` (at least one character) in `s` from `from` by
// Knuth-Morris-Pratt: time in proportion to the two lengths together.
size_t findLinear(std::string_view s, std::string_view find, size_t from, bool text) {
    auto same = [text](char x, char y) { return text ? lower(x) == lower(y) : x == y; };
    std::vector<size_t> border(find.size(), 0);
    for (size_t k = 1, b = 0; k < find.size(); ++k) {
        while (b > 0 && !same(find[k], find[b])) b = border[b - 1];
        if (same(find[k], find[b])) ++b;
        border[k] = b;
    }
    for (size_t k = from, j = 0; k < s.size(); ++k) {
        while (j > 0 && !same(s[k], find[j])) j = border[j - 1];
        if (same(s[k], find[j])) ++j;
        if (j == find.size()) return k + 1 - j;
    }
    return std::string_view::npos;
}

// Position (0-based) of `find` in `s` from `from`, or npos. Long patterns go
// through a linear search: a plain one takes the text's length times the
// pattern's in the worst case, minutes for a few megabytes.
size_t findText(std::string_view s, std::string_view find, size_t from, bool text) {
    if (from > s.size() || find.size() > s.size() - from) return std::string_view::npos;
    if (find.size() >= 16) return findLinear(s, find, from, text);
    if (!text) return s.find(find, from);
    for (size_t k = from; k + find.size() <= s.size(); ++k) {
        size_t j = 0;
        while (j < find.size() && lower(s[k + j]) == lower(find[j])) ++j;
        if (j == find.size()) return k;
    }
    return std::string_view::npos;
}

size_t rfindText(std::string_view s, std::string_view find, size_t end, bool text) {
    // last match starting at or before end - find.size()
    if (find.size() > end) return std::string_view::npos;
    if (find.size() >= 16) {
        // The first match in the reversed texts.
        const std::string rs(s.rend() - std::ptrdiff_t(end), s.rend());
        const std::string rf(find.rbegin(), find.rend());
        const size_t q = findText(rs, rf, 0, text);
        return q == std::string_view::npos ? q : end - q - find.size();
    }
    for (size_t k = end - find.size() + 1; k-- > 0;) {
        size_t j = 0;
        while (j < find.size() && (text ? lower(s[k + j]) == lower(find[j]) : s[k + j] == find[j])) ++j;
        if (j == find.size()) return k;
    }
    return std::string_view::npos;
}

bool compareMode(ArgPack& a, int k) {
    if (a.n <= k || a[k].t == VT::Empty) return false;
    int32_t m = toLong(a[k]);
    if (m < 0 || m > 1) raise(5);
    return m == 1;
}

int32_t count(const Variant& v) {
    int32_t n = toLong(v);
    if (n < 0) raise(5);
    return n;
}

Variant makeArray(std::vector<Variant>&& items) {
    if (items.size() > kMaxArray) raise(7);
    auto* a = new Array;
    Variant v = Variant::array(a);
    a->upper.push_back(int32_t(items.size()) - 1);
    a->data = std::move(items);
    a->account();
    return v;
}

const Array& oneDim(const Variant& v) {
    const Variant& x = v.deref();
    if (x.t != VT::Array) raise(13);
    if (x.a->upper.size() != 1) raise(5);
    return *x.a;
}

Variant mathResult(double r) {
    if (std::isnan(r)) raise(5);
    if (std::isinf(r)) raise(6);
    return Variant::dbl(r);
}

// Int/Fix keep the subtype of their argument.
Variant whole(const Variant& v, bool floorIt) {
    switch (v.t) {
    case VT::Null: return Variant::null();
    case VT::Empty: return Variant::integer(0);
    case VT::Integer: case VT::Long: case VT::Byte: return v;
    case VT::Boolean: return Variant::integer(v.i);
    case VT::Single: return Variant::single(floorIt ? std::floor(v.d) : std::trunc(v.d));
    case VT::Date: return Variant::date(floorIt ? std::floor(v.d) : std::trunc(v.d));
    case VT::Currency: return Variant::currency(floorIt ? std::floor(v.d) : std::trunc(v.d));
    default: {
        double d = toDouble(v);
        return Variant::dbl(floorIt ? std::floor(d) : std::trunc(d));
    }
    }
}

std::string radix(const Variant& v, int base) {
    uint32_t x;
    if (v.t == VT::Integer || v.t == VT::Boolean || v.t == VT::Byte || v.t == VT::Empty) x = uint16_t(toLong(v));
    else {
        int32_t l = toLong(v);
        x = l >= -32768 && l < 0 && v.t == VT::Integer ? uint16_t(l) : uint32_t(l);
    }
    if (x == 0) return "0";
    std::string out;
    while (x) {
        out.insert(out.begin(), "0123456789ABCDEF"[x % unsigned(base)]);
        x /= unsigned(base);
    }
    return out;
}

std::string str(ArgPack& a, int k) { return toStr(a[k]); }

// ---------------------------------------------------------------- numbers

Variant absOf(Interp&, ArgPack& a, Frame&) {
    const Variant& v = a[0];
    switch (v.t) {
    case VT::Null: return Variant::null();
    case VT::Empty: return Variant::integer(0);
    case VT::Integer: case VT::Boolean: return v.i == -32768 ? Variant::lng(32768) : Variant::integer(v.i < 0 ? -v.i : v.i);
    case VT::Long: return v.i == INT32_MIN ? Variant::dbl(2147483648.0) : Variant::lng(v.i < 0 ? -v.i : v.i);
    case VT::Byte: return v;
    case VT::Single: return Variant::single(std::fabs(v.d));
    case VT::Currency: return Variant::currency(std::fabs(v.d));
    default: return Variant::dbl(std::fabs(toDouble(v)));
    }
}

// A function of one real number; Null gives Null.
template <double (*op)(double)>
Variant real(Interp&, ArgPack& a, Frame&) {
    return isNull(a[0]) ? Variant::null() : mathResult(op(toDouble(a[0])));
}
double atanOf(double x) { return std::atan(x); }
double cosOf(double x) { return std::cos(x); }
double sinOf(double x) { return std::sin(x); }
double tanOf(double x) { return std::tan(x); }
double expOf(double x) { return std::exp(x); }

Variant logOf(Interp&, ArgPack& a, Frame&) {
    if (isNull(a[0])) return Variant::null();
    double d = toDouble(a[0]);
    if (d <= 0) raise(5);
    return Variant::dbl(std::log(d));
}

Variant sqrOf(Interp&, ArgPack& a, Frame&) {
    if (isNull(a[0])) return Variant::null();
    double d = toDouble(a[0]);
    if (d < 0) raise(5);
    return Variant::dbl(std::sqrt(d));
}

template <bool floorIt>
Variant wholeOf(Interp&, ArgPack& a, Frame&) { return whole(a[0], floorIt); }

Variant sgnOf(Interp&, ArgPack& a, Frame&) {
    if (isNull(a[0])) return Variant::null();
    double d = toDouble(a[0]);
    return Variant::integer(d > 0 ? 1 : d < 0 ? -1 : 0);
}

Variant roundOf(Interp&, ArgPack& a, Frame&) {
    if (isNull(a[0])) return Variant::null();
    int32_t places = a.n > 1 ? toLong(a[1]) : 0;
    if (places < 0 || places > 15) raise(5);
    const Variant& v = a[0];
    if (v.t == VT::Integer || v.t == VT::Long || v.t == VT::Byte || v.t == VT::Boolean) return v;
    if (v.t == VT::Empty) return Variant::integer(0);
    double d = toDouble(v);
    double scale = std::pow(10.0, places);
    double r = places == 0 ? bankRound(d) : bankRound(d * scale) / scale;
    if (!std::isfinite(r)) r = d;
    return v.t == VT::Single ? Variant::single(r) : Variant::dbl(r);
}

// VBScript's generator: a 24-bit linear congruential sequence.
float nextRnd(uint32_t& seed) {
    seed = (seed * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu;
    return float(seed) / 16777216.0f;
}

Variant rndOf(Interp& in, ArgPack& a, Frame&) {
    if (a.n == 1 && a[0].t != VT::Empty) {
        double x = toDouble(a[0]);
        if (x == 0) return Variant::single(in.lastRnd);
        if (x < 0) {
            float fx = float(x);
            uint32_t bits;
            std::memcpy(&bits, &fx, sizeof bits);
            in.rndSeed = (bits + (bits >> 24)) & 0xFFFFFFu;
        }
    }
    in.lastRnd = nextRnd(in.rndSeed);
    return Variant::single(in.lastRnd);
}

Variant rgbOf(Interp&, ArgPack& a, Frame&) {
    // Each part above 255 counts as 255; a negative part is an invalid call.
    int32_t colour = 0;
    for (int k = 2; k >= 0; --k) {
        const int32_t part = toLong(a[k]);
        if (part < 0) raise(5);
        colour = colour * 256 + std::min(part, 255);
    }
    return Variant::lng(colour);
}

const Builtin numbers[] = {
    {"abs", 1, 1, absOf},
    {"atn", 1, 1, real<atanOf>},
    {"cos", 1, 1, real<cosOf>},
    {"exp", 1, 1, real<expOf>},
    {"fix", 1, 1, wholeOf<false>},
    {"int", 1, 1, wholeOf<true>},
    {"log", 1, 1, logOf},
    {"rnd", 0, 1, rndOf},
    {"round", 1, 2, roundOf},
    {"sgn", 1, 1, sgnOf},
    {"sin", 1, 1, real<sinOf>},
    {"sqr", 1, 1, sqrOf},
    {"tan", 1, 1, real<tanOf>},
    {"rgb", 3, 3, rgbOf},
};

// ---------------------------------------------------------------- conversions

Variant cbyteOf(Interp&, ArgPack& a, Frame&) {
    if (a[0].t == VT::Boolean) return Variant::byte(a[0].i ? 255 : 0);
    int32_t v = toLong(a[0]);
    if (v < 0 || v > 255) raise(6);
    return Variant::byte(v);
}

Variant csngOf(Interp&, ArgPack& a, Frame&) {
    double d = toDouble(a[0]);
    if (std::fabs(d) > 3.402823466e38) raise(6);
    return Variant::single(d);
}

template <int base>
Variant radixOf(Interp&, ArgPack& a, Frame&) { return isNull(a[0]) ? Variant::null() : Variant::str(radix(a[0], base)); }

Variant ascOf(Interp&, ArgPack& a, Frame&) {
    std::string s = str(a, 0);
    if (s.empty()) raise(5);
    return Variant::integer(static_cast<unsigned char>(s[0]));
}

template <int32_t highest>
Variant chrOf(Interp&, ArgPack& a, Frame&) {
    int32_t c = toLong(a[0]);
    if (c < 0 || c > highest) raise(5);
    return Variant::str(std::string(1, c > 255 ? '?' : char(c)));
}

const Builtin conversions[] = {
    {"cbool", 1, 1, [](Interp&, ArgPack& a, Frame&) { return Variant::boolean(toBool(a[0])); }},
    {"cbyte", 1, 1, cbyteOf},
    {"cdbl", 1, 1, [](Interp&, ArgPack& a, Frame&) { return Variant::dbl(toDouble(a[0])); }},
    {"cint", 1, 1, [](Interp&, ArgPack& a, Frame&) { return Variant::integer(toInteger(a[0])); }},
    {"clng", 1, 1, [](Interp&, ArgPack& a, Frame&) { return Variant::lng(toLong(a[0])); }},
    {"csng", 1, 1, csngOf},
    {"cstr", 1, 1, [](Interp&, ArgPack& a, Frame&) { return Variant::str(str(a, 0)); }},
    {"hex", 1, 1, radixOf<16>},
    {"oct", 1, 1, radixOf<8>},
    {"asc", 1, 1, ascOf},
    {"ascw", 1, 1, ascOf},
    {"chr", 1, 1, chrOf<255>},
    {"chrw", 1, 1, chrOf<65535>},
};

// ---------------------------------------------------------------- text

// Strings hold one byte per character; the ...B functions see each as
// the two bytes of a 16-bit character (low byte first).
std::string wide(std::string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    for (char c : s) { out += c; out += '\0'; }
    return out;
}

std::string narrow(std::string_view b) {
    std::string out;
    for (size_t k = 0; k < b.size(); k += 2) {
        if (k + 1 < b.size() && b[k + 1] != '\0') out += '?';
        else out += b[k];
    }
    return out;
}


Variant lenOf(Interp&, ArgPack& a, Frame&) {
    if (isNull(a[0])) return Variant::null();
    return Variant::lng(int32_t(str(a, 0).size()));
}

template <bool fromLeft>
Variant sideOf(Interp&, ArgPack& a, Frame&) {
    if (isNull(a[0])) return Variant::null();
    std::string s = str(a, 0);
    size_t n = size_t(count(a[1]));
    if (n >= s.size()) return Variant::str(std::move(s));
    return Variant::str(fromLeft ? s.substr(0, n) : s.substr(s.size() - n));
}

Variant midOf(Interp&, ArgPack& a, Frame&) {
    if (isNull(a[0])) return Variant::null();
    std::string s = str(a, 0);
    int32_t start = toLong(a[1]);
    if (start < 1) raise(5);
    size_t from = size_t(start - 1);
    if (from >= s.size()) return Variant::str("");
    size_t n = a.n > 2 ? size_t(count(a[2])) : s.size();
    return Variant::str(s.substr(from, n));
}

// InStr([start,] string1, string2[, compare]); InStrB the same over the
// two bytes of each character, always comparing them as they are.
template <bool bytes>
Variant instrOf(Interp&, ArgPack& a, Frame&) {
    int k = 0;
    int32_t start = 1;
    if (a.n >= 3) {
        if (isNull(a[0])) raise(94);
        start = toLong(a[0]);
        if (start < 1) raise(5);
        k = 1;
    }
    if (isNull(a[k]) || isNull(a[k + 1])) return Variant::null();
    bool text = !bytes && compareMode(a, k + 2);
    std::string s = str(a, k), find = str(a, k + 1);
    if (bytes) {
        s = wide(s);
        find = wide(find);
    }
    if (size_t(start) > s.size()) return Variant::lng(0);
    if (find.empty()) return Variant::lng(start);
    size_t p = findText(s, find, size_t(start - 1), text);
    return Variant::lng(p == std::string::npos ? 0 : int32_t(p + 1));
}

Variant instrRevOf(Interp&, ArgPack& a, Frame&) {
    if (isNull(a[0]) || isNull(a[1])) return Variant::null();
    std::string s = str(a, 0), find = str(a, 1);
    int32_t start = a.n > 2 ? toLong(a[2]) : -1;
    if (start == 0 || start < -1) raise(5);
    bool text = compareMode(a, 3);
    size_t end = start == -1 || size_t(start) > s.size() ? s.size() : size_t(start);
    if (start != -1 && size_t(start) > s.size()) return Variant::lng(0);
    if (find.empty()) return Variant::lng(int32_t(end));
    size_t p = rfindText(s, find, end, text);
    return Variant::lng(p == std::string::npos ? 0 : int32_t(p + 1));
}

template <char (*to)(char)>
Variant caseOf(Interp&, ArgPack& a, Frame&) {
    if (isNull(a[0])) return Variant::null();
    std::string s = str(a, 0);
    for (char& c : s) c = to(c);
    return Variant::str(std::move(s));
}

template <bool front, bool back>
Variant trimOf(Interp&, ArgPack& a, Frame&) {
    if (isNull(a[0])) return Variant::null();
    std::string s = str(a, 0);
    size_t b = 0, e = s.size();
    if (front) while (b < e && s[b] == ' ') ++b;
    if (back) while (e > b && s[e - 1] == ' ') --e;
    return Variant::str(s.substr(b, e - b));
}

// The length asked of Space and String, counted as work when it is long.
size_t repeatCount(Interp& in, ArgPack& a) {
    if (a[0].isNumeric()) {
        double n = toDouble(a[0]);
        if (n > 4096) in.work(size_t(std::min(n, 1e9)) >> 10);
    }
    size_t n = size_t(count(a[0]));
    if (n > kMaxString) raise(7);
    return n;
}

Variant spaceOf(Interp& in, ArgPack& a, Frame&) { return Variant::str(std::string(repeatCount(in, a), ' ')); }

Variant stringOf(Interp& in, ArgPack& a, Frame&) {
    size_t n = repeatCount(in, a);
    if (isNull(a[1])) return Variant::null();
    char c;
    if (a[1].t == VT::String) {
        if (a[1].sv().empty()) raise(5);
        c = a[1].sv()[0];
    } else {
        c = char(toLong(a[1]) & 0xFF);
    }
    return Variant::str(std::string(n, c));
}

Variant strCompOf(Interp&, ArgPack& a, Frame&) {
    if (isNull(a[0]) || isNull(a[1])) return Variant::null();
    bool text = compareMode(a, 2);
    return Variant::integer(compare(Variant::str(str(a, 0)), Variant::str(str(a, 1)), text));
}

Variant strReverseOf(Interp&, ArgPack& a, Frame&) {
    if (isNull(a[0])) raise(94);
    std::string s = str(a, 0);
    return Variant::str(std::string(s.rbegin(), s.rend()));
}

// Replace(expression, find, replacewith[, start[, count[, compare]]])
Variant replaceOf(Interp&, ArgPack& a, Frame&) {
    if (isNull(a[0]) || isNull(a[1]) || isNull(a[2])) raise(94);
    std::string s = str(a, 0), find = str(a, 1), with = str(a, 2);
    int32_t start = a.n > 3 && a[3].t != VT::Empty ? toLong(a[3]) : 1;
    int32_t limit = a.n > 4 && a[4].t != VT::Empty ? toLong(a[4]) : -1;
    if (start < 1 || limit < -1) raise(5);
    bool text = compareMode(a, 5);
    if (size_t(start) > s.size()) return Variant::str("");
    s = s.substr(size_t(start - 1));
    if (find.empty() || limit == 0) return Variant::str(std::move(s));
    std::string out;
    size_t pos = 0;
    int32_t done = 0;
    while (limit < 0 || done < limit) {
        size_t p = findText(s, find, pos, text);
        if (p == std::string::npos) break;
        out.append(s, pos, p - pos);
        out += with;
        if (out.size() > kMaxString) raise(7);
        pos = p + find.size();
        ++done;
    }
    out.append(s, pos, std::string::npos);
    return Variant::str(std::move(out));
}

Variant splitOf(Interp&, ArgPack& a, Frame&) {
    if (isNull(a[0])) raise(94);
    std::string s = str(a, 0);
    std::string delim = a.n > 1 && a[1].t != VT::Empty ? str(a, 1) : " ";
    int32_t limit = a.n > 2 && a[2].t != VT::Empty ? toLong(a[2]) : -1;
    if (limit < -1) raise(5);
    bool text = compareMode(a, 3);
    std::vector<Variant> items;
    if (!s.empty() && limit != 0) {
        if (delim.empty()) {
            items.push_back(Variant::str(s));
        } else {
            size_t pos = 0;
            while (limit < 0 || int32_t(items.size()) < limit - 1) {
                size_t p = findText(s, delim, pos, text);
                if (p == std::string::npos) break;
                items.push_back(Variant::str(s.substr(pos, p - pos)));
                if (items.size() > kMaxArray) raise(7);
                pos = p + delim.size();
            }
            items.push_back(Variant::str(s.substr(pos)));
        }
    }
    return makeArray(std::move(items));
}

Variant joinOf(Interp& in, ArgPack& a, Frame&) {
    const Array& arr = oneDim(a[0]);
    std::string delim = a.n > 1 ? toStr(in.scalar(a[1])) : " ";
    std::string out;
    for (size_t k = 0; k < arr.data.size(); ++k) {
        if (k) out += delim;
        const Variant& v = arr.data[k];
        if (v.t != VT::Null) out += toStr(in.scalar(v));
        if (out.size() > kMaxString) raise(7);
    }
    return Variant::str(std::move(out));
}

Variant filterOf(Interp& in, ArgPack& a, Frame&) {
    const Array& arr = oneDim(a[0]);
    std::string find = toStr(in.scalar(a[1]));
    bool include = a.n > 2 && a[2].t != VT::Empty ? toBool(in.scalar(a[2])) : true;
    int32_t mode = a.n > 3 && a[3].t != VT::Empty ? toLong(in.scalar(a[3])) : 0;
    if (mode < 0 || mode > 2) raise(5);
    bool text = mode == 1;
    std::vector<Variant> items;
    for (const Variant& v : arr.data) {
        std::string s = toStr(in.scalar(v));
        bool has = findText(s, find, 0, text) != std::string::npos;
        if (has == include) items.push_back(Variant::str(std::move(s)));
    }
    return makeArray(std::move(items));
}

Variant lenBOf(Interp&, ArgPack& a, Frame&) {
    if (isNull(a[0])) return Variant::null();
    return Variant::lng(int32_t(str(a, 0).size() * 2));
}

template <bool fromLeft>
Variant sideBOf(Interp&, ArgPack& a, Frame&) {
    if (isNull(a[0])) return Variant::null();
    std::string w = wide(str(a, 0));
    int32_t n = toLong(a[1]);
    if (n < 0) raise(5);
    size_t take = std::min(size_t(n), w.size());
    return Variant::str(narrow(fromLeft ? w.substr(0, take) : w.substr(w.size() - take)));
}

Variant midBOf(Interp&, ArgPack& a, Frame&) {
    if (isNull(a[0])) return Variant::null();
    std::string w = wide(str(a, 0));
    int32_t start = toLong(a[1]);
    if (start < 1) raise(5);
    int32_t n = a.n > 2 && a[2].t != VT::Empty ? toLong(a[2]) : INT32_MAX;
    if (n < 0) raise(5);
    if (size_t(start - 1) >= w.size()) return Variant::str("");
    return Variant::str(narrow(w.substr(size_t(start - 1), size_t(n))));
}

const Builtin strings[] = {
    {"len", 1, 1, lenOf},
    {"left", 2, 2, sideOf<true>},
    {"right", 2, 2, sideOf<false>},
    {"mid", 2, 3, midOf},
    {"instr", 2, 4, instrOf<false>},
    {"instrrev", 2, 4, instrRevOf},
    {"lcase", 1, 1, caseOf<lower>},
    {"ucase", 1, 1, caseOf<upper>},
    {"ltrim", 1, 1, trimOf<true, false>},
    {"rtrim", 1, 1, trimOf<false, true>},
    {"trim", 1, 1, trimOf<true, true>},
    {"space", 1, 1, spaceOf},
    {"string", 2, 2, stringOf},
    {"strcomp", 2, 3, strCompOf},
    {"strreverse", 1, 1, strReverseOf},
    {"replace", 3, 6, replaceOf},
    {"split", 1, 4, splitOf},
    {"join", 1, 2, joinOf, true},
    {"filter", 2, 4, filterOf, true},
    {"lenb", 1, 1, lenBOf},
    {"leftb", 2, 2, sideBOf<true>},
    {"rightb", 2, 2, sideBOf<false>},
    {"midb", 2, 3, midBOf},
    {"ascb", 1, 1, ascOf},
    {"chrb", 1, 1, chrOf<255>},
    {"instrb", 2, 4, instrOf<true>},
};

// ---------------------------------------------------------------- arrays and kinds of values

Variant arrayOf(Interp&, ArgPack& a, Frame&) {
    std::vector<Variant> items;
    for (int k = 0; k < a.n; ++k) items.push_back(a[k].deref());
    return makeArray(std::move(items));
}

template <bool upperBound>
Variant boundOf(Interp& in, ArgPack& a, Frame&) {
    const Variant& v = a[0].deref();
    if (v.t == VT::Object && !v.o) raise(91);
    if (v.t != VT::Array) raise(13);
    int32_t dim = a.n > 1 ? toLong(in.scalar(a[1])) : 1;
    if (dim < 1 || size_t(dim) > v.a->upper.size()) raise(9);
    return Variant::lng(upperBound ? v.a->upper[size_t(dim - 1)] : 0);
}

template <VT type>
Variant isOf(Interp&, ArgPack& a, Frame&) { return Variant::boolean(a[0].deref().t == type); }

Variant isNumericOf(Interp& in, ArgPack& a, Frame&) {
    if (a[0].deref().t == VT::Object) {
        // an object counts by its default value
        if (!in.hasDefault(a[0])) return Variant::boolean(false);
        Variant d = in.defaultValue(a[0]);
        double x;
        return Variant::boolean(d.t == VT::String ? parseNumber(d.sv(), x) : d.isNumeric() && d.t != VT::Date);
    }
    const Variant& v = a[0].deref();
    if (v.t == VT::String) { double d; return Variant::boolean(parseNumber(v.sv(), d)); }
    return Variant::boolean(v.t == VT::Empty || (v.isNumeric() && v.t != VT::Date));
}

}  // namespace

std::string typeNameOf(const Variant& in) {
    const Variant& v = in.deref();
    if (v.t == VT::Object && v.o) {
        if (v.o->kind == Obj::Kind::Instance) return static_cast<Instance*>(v.o)->cls->displayName;
        if (v.o->kind == Obj::Kind::Err) return "ErrObject";
        if (v.o->kind == Obj::Kind::Native) return static_cast<NativeObj*>(v.o)->typeName();
        return "Object";
    }
    return typeName(v);
}

namespace {

const Builtin arrays[] = {
    {"array", 0, 1 << 20, arrayOf, true},
    {"ubound", 1, 2, boundOf<true>, true},
    {"lbound", 1, 2, boundOf<false>, true},
    {"isarray", 1, 1, isOf<VT::Array>, true},
    {"isempty", 1, 1, isOf<VT::Empty>, true},
    {"isnull", 1, 1, isOf<VT::Null>, true},
    {"isnumeric", 1, 1, isNumericOf, true},
    {"isobject", 1, 1, isOf<VT::Object>, true},
    {"typename", 1, 1, [](Interp&, ArgPack& a, Frame&) { return Variant::str(typeNameOf(a[0])); }, true},
    {"vartype", 1, 1, [](Interp&, ArgPack& a, Frame&) { return Variant::integer(varTypeNumber(a[0])); }, true},
};

// ---------------------------------------------------------------- the clock and dates

enum class DatePart { Year, Month, Day, Hour, Minute, Second };

template <DatePart part>
Variant partOf(Interp&, ArgPack& a, Frame&) {
    if (isNull(a[0])) return Variant::null();
    const double date = toDate(a[0]);
    if (part == DatePart::Hour || part == DatePart::Minute || part == DatePart::Second) {
        int64_t day;
        int secs;
        splitDate(date, day, secs);
        return Variant::integer(part == DatePart::Hour ? secs / 3600 : part == DatePart::Minute ? secs / 60 % 60 : secs % 60);
    }
    int y, m, d;
    civilFromSerial(int64_t(std::trunc(date)), y, m, d);
    return Variant::integer(part == DatePart::Year ? y : part == DatePart::Month ? m : d);
}

Variant weekdayOfDate(Interp&, ArgPack& a, Frame&) {
    if (isNull(a[0])) return Variant::null();
    double d = toDate(a[0]);
    int first = a.n > 1 ? firstDayOfWeek(a[1]) : 1;
    return Variant::integer((weekdayOf(int64_t(std::trunc(d))) - first + 7) % 7 + 1);
}

const Builtin clockAndDates[] = {
    {"now", 0, 0, [](Interp& in, ArgPack&, Frame&) { return Variant::date(now(in)); }},
    {"timer", 0, 0, [](Interp& in, ArgPack&, Frame&) {
         double d = now(in);
         return Variant::single((d - std::floor(d)) * 86400.0);
     }},
    {"date", 0, 0, [](Interp& in, ArgPack&, Frame&) { return Variant::date(std::floor(now(in))); }},
    {"time", 0, 0, [](Interp& in, ArgPack&, Frame&) {
         double d = now(in);
         return Variant::date(d - std::floor(d));
     }},
    {"year", 1, 1, partOf<DatePart::Year>},
    {"month", 1, 1, partOf<DatePart::Month>},
    {"day", 1, 1, partOf<DatePart::Day>},
    {"hour", 1, 1, partOf<DatePart::Hour>},
    {"minute", 1, 1, partOf<DatePart::Minute>},
    {"second", 1, 1, partOf<DatePart::Second>},
    {"weekday", 1, 2, weekdayOfDate},
};

// ---------------------------------------------------------------- the engine

Variant evalOf(Interp& in, ArgPack& a, Frame& f) {
    std::string text = str(a, 0);
    ExprP e;
    in.startClock();
    try {
        e = parseExpression(text, in.limits);
        Interp::Scope sc;
        if (f.proc) { sc.proc = f.proc; sc.cls = f.proc->cls; }
        in.compileExpr(e, sc);
    } catch (const CompileError& ce) {
        VbError x{ce.number, ce.description};
        x.source = kCompileSource;
        throw x;
    }
    Frame cf;
    cf.locals = f.locals;
    cf.proc = f.proc;
    cf.me = f.me;
    cf.withs = f.withs;
    try {
        return in.eval(e.get(), cf);
    } catch (VbError& x) {
        x.line = -1;  // reported at the statement calling Eval
        throw;
    }
}

Variant msgBoxOf(Interp& in, ArgPack& a, Frame&) {
    std::string text = str(a, 0);
    int buttons = a.n > 1 && a[1].t != VT::Empty ? int(toLong(a[1])) : 0;
    std::string title = a.n > 2 && a[2].t != VT::Empty ? str(a, 2) : "VBScript";
    int r = in.env.messageBox ? in.env.messageBox(text, title, buttons) : 1;
    return Variant::integer(r);
}

Variant noObjects(Interp&, ArgPack&, Frame&) { raise(429); }

const Builtin engine[] = {
    {"eval", 1, 1, evalOf},
    {"msgbox", 1, 5, msgBoxOf, false, true},
    {"createobject", 1, 2, noObjects},
    {"getobject", 0, 2, noObjects},
    {"err", 0, 0, [](Interp& in, ArgPack&, Frame&) { return Variant::object(in.errObj); }},
};

// ---------------------------------------------------------------- the registry

struct Registry {
    std::vector<Builtin> all;
    std::unordered_map<std::string, int> index;
    Registry() {
        for (auto family : {std::span<const Builtin>(numbers), std::span<const Builtin>(conversions),
                            std::span<const Builtin>(strings), std::span<const Builtin>(arrays),
                            std::span<const Builtin>(clockAndDates), std::span<const Builtin>(engine), libraryBuiltins()})
            for (const Builtin& b : family) {
                index.emplace(b.name, int(all.size()));
                all.push_back(b);
            }
    }
};

const Registry& registry() {
    static const Registry r;
    return r;
}

}  // namespace

int builtinIndex(const std::string& lowerName) {
    const auto& index = registry().index;
    auto it = index.find(lowerName);
    return it == index.end() ? -1 : it->second;
}

const Builtin& builtinAt(int index) { return registry().all[size_t(index)]; }

bool builtinConstant(const std::string& lowerName, Variant& out) {
    auto it = constants().find(lowerName);
    if (it == constants().end()) return false;
    out = it->second;
    return true;
}

double now(const Interp& in) {
    if (in.env.now) return in.env.now();
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // Local date and time as days since 1899-12-30.
    int64_t days = int64_t(t + tm.tm_gmtoff) / 86400;
    double secs = double((t + tm.tm_gmtoff) % 86400);
    return double(days + 25569) + secs / 86400.0;
}

void randomize(Interp& in, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    uint32_t hi = uint32_t(bits >> 32);
    hi ^= hi >> 16;
    in.rndSeed = (in.rndSeed & 0xFFu) | ((hi & 0xFFFFu) << 8);
}

}  // namespace gorvik::vbs
