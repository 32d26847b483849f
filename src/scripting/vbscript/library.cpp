// The rest of the language's library: dates and times, Currency, the
// Format... functions, locale, GetRef, the engine's version, Escape and the
// byte (...B) string functions. There is one fixed locale, English (United
// States, 1033): month/day/year dates, 12-hour times, "$" and "," and ".".
// Every function here works on bounded input (strings are capped by the
// engine), so none needs more than the usual statement count.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "scripting/vbscript/builtins.h"
#include "scripting/vbscript/dates.h"
#include "scripting/vbscript/interp.h"

namespace gorvik::vbs {

namespace {

enum L {
    CDate = kLibraryBase, IsDate, DateSerial, TimeSerial, DateAdd, DateDiff, DatePart, DateValue, TimeValue,
    MonthName, WeekdayName, CCur, FormatNumber, FormatCurrency, FormatPercent, FormatDateTime,
    GetLocale, SetLocale, GetRef, ScriptEngine, ScriptEngineMajorVersion, ScriptEngineMinorVersion,
    ScriptEngineBuildVersion, Escape, Unescape, LenB, LeftB, RightB, MidB, AscB, ChrB, InStrB,
    End
};

const BuiltinInfo table[] = {
    {"cdate", 1, 1, false}, {"isdate", 1, 1, false}, {"dateserial", 3, 3, false}, {"timeserial", 3, 3, false},
    {"dateadd", 3, 3, false}, {"datediff", 3, 5, false}, {"datepart", 2, 4, false}, {"datevalue", 1, 1, false},
    {"timevalue", 1, 1, false}, {"monthname", 1, 2, false}, {"weekdayname", 1, 3, false}, {"ccur", 1, 1, false},
    {"formatnumber", 1, 5, false}, {"formatcurrency", 1, 5, false}, {"formatpercent", 1, 5, false},
    {"formatdatetime", 1, 2, false}, {"getlocale", 0, 0, false}, {"setlocale", 0, 1, false},
    {"getref", 1, 1, false}, {"scriptengine", 0, 0, false}, {"scriptenginemajorversion", 0, 0, false},
    {"scriptengineminorversion", 0, 0, false}, {"scriptenginebuildversion", 0, 0, false},
    {"escape", 1, 1, false}, {"unescape", 1, 1, false}, {"lenb", 1, 1, false}, {"leftb", 2, 2, false},
    {"rightb", 2, 2, false}, {"midb", 2, 3, false}, {"ascb", 1, 1, false}, {"chrb", 1, 1, false},
    {"instrb", 2, 4, false},
};
static_assert(sizeof table / sizeof table[0] == End - kLibraryBase);

constexpr int kLocale = 1033;

bool isNull(const Variant& v) { return v.t == VT::Null; }
bool given(ArgPack& a, int k) { return a.n > k && a[k].t != VT::Empty; }

Variant checkedDate(double d) {
    if (!(d >= kMinDate && d <= kMaxDate)) raise(5);
    return Variant::date(d);
}

int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Seconds on a straight time line.
int64_t lineSeconds(double v) {
    int64_t day;
    int secs;
    splitDate(v, day, secs);
    return day * 86400 + secs;
}

double fromLineSeconds(int64_t s) {
    int64_t day = floorDiv(s, 86400);
    return joinDate(day, double(s - day * 86400));
}

int daysInMonth(int y, int m) {
    int64_t a = serialFromCivil(y, m, 1);
    int64_t b = m == 12 ? serialFromCivil(y + 1, 1, 1) : serialFromCivil(y, m + 1, 1);
    return int(b - a);
}

enum class Interval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second };

Interval interval(const Variant& v) {
    std::string s = toStr(v);
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (s == "yyyy") return Interval::Year;
    if (s == "q") return Interval::Quarter;
    if (s == "m") return Interval::Month;
    if (s == "y") return Interval::DayOfYear;
    if (s == "d") return Interval::Day;
    if (s == "w") return Interval::Weekday;
    if (s == "ww") return Interval::Week;
    if (s == "h") return Interval::Hour;
    if (s == "n") return Interval::Minute;
    if (s == "s") return Interval::Second;
    raise(5);
}

int firstWeekOfYear(ArgPack& a, int k) {
    if (!given(a, k)) return 1;
    int32_t w = toLong(a[k]);
    if (w < 0 || w > 3) raise(5);
    return w == 0 ? 1 : w;
}

// The first day of week 1 of year y.
int64_t weekOneStart(int y, int first, int rule) {
    int64_t jan1 = serialFromCivil(y, 1, 1);
    int off = (weekdayOf(jan1) - first + 7) % 7;
    if (rule == 2) return off <= 3 ? jan1 - off : jan1 - off + 7;
    if (rule == 3) return off == 0 ? jan1 : jan1 - off + 7;
    return jan1 - off;
}

int weekOfYear(int64_t day, int first, int rule) {
    int y, m, d;
    civilFromSerial(day, y, m, d);
    int64_t start = weekOneStart(y, first, rule);
    if (day < start) start = weekOneStart(y - 1, first, rule);
    return int((day - start) / 7 + 1);
}

// Formats |x| rounded to `digits` decimals, with thousands separators.
std::string number(double x, int digits, bool leading, bool group) {
    double scale = std::pow(10.0, digits);
    double r = std::fabs(x);
    if (r * scale < 1e15) r = std::round(r * scale) / scale;  // halves away from zero
    char buf[720];  // 309 digits, a point and up to 255 decimals
    std::snprintf(buf, sizeof buf, "%.*f", digits, r);
    std::string s = buf;
    size_t dot = s.find('.');
    std::string whole = s.substr(0, dot), frac = dot == std::string::npos ? "" : s.substr(dot);
    if (group && whole.size() > 3) {
        std::string g;
        for (size_t k = 0; k < whole.size(); ++k) {
            if (k && (whole.size() - k) % 3 == 0) g += ',';
            g += whole[k];
        }
        whole = g;
    }
    if (!leading && whole == "0" && !frac.empty()) whole.clear();
    return whole + frac;
}

// FormatNumber/Currency/Percent: (value, digits, leading digit, parentheses, grouping).
std::string formatNumeric(ArgPack& a, const char* prefix, const char* suffix, double factor, bool parensDefault) {
    if (isNull(a[0])) raise(13);
    double x = toDouble(a[0]) * factor;
    int digits = 2;
    if (given(a, 1)) {
        int32_t d = toLong(a[1]);
        if (d < -1 || d > 255) raise(5);
        if (d >= 0) digits = d;
    }
    auto tristate = [&](int k, bool dflt) {
        if (!given(a, k)) return dflt;
        int32_t t = toLong(a[k]);
        if (t == -2) return dflt;
        return t != 0;
    };
    bool leading = tristate(2, true), parens = tristate(3, parensDefault), group = tristate(4, true);
    std::string body = number(x, digits, leading, group);
    bool zero = body.find_first_not_of("0.,") == std::string::npos;
    std::string out = std::string(prefix) + body + suffix;
    if (x < 0 && !zero) out = parens ? "(" + out + ")" : "-" + out;
    return out;
}

std::string longDate(int64_t day) {
    int y, m, d;
    civilFromSerial(day, y, m, d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %s %d, %d", weekdayName(weekdayOf(day), false), monthName(m, false), d, y);
    return buf;
}

std::string shortDate(int64_t day) {
    int y, m, d;
    civilFromSerial(day, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d/%d/%d", m, d, y);
    return buf;
}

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

// A procedure reference from GetRef: calling it (x(...) or the default
// member) runs the procedure.
struct ProcRef final : NativeObj {
    Proc* proc;
    explicit ProcRef(Proc* p) : proc(p) {}
    const char* typeName() const override { return "Object"; }
    Variant get(Interp&, const std::string&, ArgPack&) override { raise(438); }
    bool hasDefault() const override { return true; }
    Variant callDefault(Interp& in, ArgPack& args) override {
        ArgPack pk;
        for (int k = 0; k < args.n; ++k) pk.push(Variant(args[k].deref()));
        return in.callProc(proc, nullptr, pk);
    }
};

}  // namespace

int libraryIndex(const std::string& lowerName) {
    static const std::unordered_map<std::string, int> m = [] {
        std::unordered_map<std::string, int> out;
        for (int k = kLibraryBase; k < End; ++k) out.emplace(table[k - kLibraryBase].name, k);
        return out;
    }();
    auto it = m.find(lowerName);
    return it == m.end() ? -1 : it->second;
}

const BuiltinInfo& libraryInfo(int id) { return table[id - kLibraryBase]; }

double toDate(const Variant& in) {
    const Variant& v = in.deref();
    switch (v.t) {
    case VT::Null: raise(94);
    case VT::Date: return v.d;
    case VT::String: {
        double d;
        if (parseDate(v.sv(), d)) return d;
        raise(13);
    }
    default: {
        double d = toDouble(v);
        if (!(d >= kMinDate && d <= kMaxDate)) raise(6);
        return d;
    }
    }
}

int firstDayOfWeek(const Variant& v) {
    if (v.deref().t == VT::Empty) return 1;
    int32_t d = toLong(v);
    if (d < 0 || d > 7) raise(5);
    return d == 0 ? 1 : d;
}

Variant Interp::callLibrary(int id, ArgPack& a, Frame&) {
    auto str = [&](int k) { return toStr(a[k]); };
    switch (id) {
    case CDate: return Variant::date(toDate(a[0]));
    case IsDate: {
        const Variant& v = a[0].deref();
        double d;
        if (v.t == VT::Date) return Variant::boolean(true);
        return Variant::boolean(v.t == VT::String && parseDate(v.sv(), d));
    }
    case DateSerial: {
        double d;
        if (!dateSerial(toDouble(a[0]), toDouble(a[1]), toDouble(a[2]), d)) raise(5);
        return Variant::date(d);
    }
    case TimeSerial: {
        double h = toDouble(a[0]), m = toDouble(a[1]), s = toDouble(a[2]);
        double total = std::nearbyint(h) * 3600 + std::nearbyint(m) * 60 + std::nearbyint(s);
        if (!(std::fabs(total) < 1e11)) raise(6);
        return checkedDate(fromLineSeconds(int64_t(total)));
    }
    case DateAdd: {
        Interval iv = interval(a[0]);
        double n = toDouble(a[1]);
        if (!(std::fabs(n) < 1e10)) raise(5);
        int64_t k = int64_t(std::trunc(n));
        double d = toDate(a[2]);
        switch (iv) {
        case Interval::Year: case Interval::Quarter: case Interval::Month: {
            int64_t months = iv == Interval::Year ? k * 12 : iv == Interval::Quarter ? k * 3 : k;
            int64_t day;
            int secs;
            splitDate(d, day, secs);
            int y, m, dd;
            civilFromSerial(day, y, m, dd);
            int64_t total = int64_t(y) * 12 + (m - 1) + months;
            int64_t ny = floorDiv(total, 12);
            int nm = int(total - ny * 12) + 1;
            if (ny < 100 || ny > 9999) raise(5);
            int nd = std::min(dd, daysInMonth(int(ny), nm));
            return checkedDate(joinDate(serialFromCivil(ny, nm, nd), secs));
        }
        case Interval::DayOfYear: case Interval::Day: case Interval::Weekday:
            return checkedDate(fromLineSeconds(lineSeconds(d) + k * 86400));
        case Interval::Week: return checkedDate(fromLineSeconds(lineSeconds(d) + k * 7 * 86400));
        case Interval::Hour: return checkedDate(fromLineSeconds(lineSeconds(d) + k * 3600));
        case Interval::Minute: return checkedDate(fromLineSeconds(lineSeconds(d) + k * 60));
        case Interval::Second: return checkedDate(fromLineSeconds(lineSeconds(d) + k));
        }
        raise(5);
    }
    case DateDiff: {
        Interval iv = interval(a[0]);
        if (isNull(a[1]) || isNull(a[2])) return Variant::null();
        double d1 = toDate(a[1]), d2 = toDate(a[2]);
        int first = a.n > 3 ? firstDayOfWeek(a[3]) : 1;
        firstWeekOfYear(a, 4);
        int64_t s1 = lineSeconds(d1), s2 = lineSeconds(d2);
        int64_t day1 = floorDiv(s1, 86400), day2 = floorDiv(s2, 86400);
        int y1, m1, dd1, y2, m2, dd2;
        civilFromSerial(day1, y1, m1, dd1);
        civilFromSerial(day2, y2, m2, dd2);
        int64_t r = 0;
        switch (iv) {
        case Interval::Year: r = y2 - y1; break;
        case Interval::Quarter: r = (int64_t(y2) * 4 + (m2 - 1) / 3) - (int64_t(y1) * 4 + (m1 - 1) / 3); break;
        case Interval::Month: r = (int64_t(y2) * 12 + m2) - (int64_t(y1) * 12 + m1); break;
        case Interval::DayOfYear: case Interval::Day: r = day2 - day1; break;
        case Interval::Weekday: r = (day2 - day1) / 7; break;
        case Interval::Week: {
            auto start = [&](int64_t day) { return day - (weekdayOf(day) - first + 7) % 7; };
            r = (start(day2) - start(day1)) / 7;
            break;
        }
        case Interval::Hour: r = floorDiv(s2, 3600) - floorDiv(s1, 3600); break;
        case Interval::Minute: r = floorDiv(s2, 60) - floorDiv(s1, 60); break;
        case Interval::Second: r = s2 - s1; break;
        }
        if (r < INT32_MIN || r > INT32_MAX) raise(6);
        return Variant::lng(int32_t(r));
    }
    case DatePart: {
        Interval iv = interval(a[0]);
        if (isNull(a[1])) return Variant::null();
        double d = toDate(a[1]);
        int first = a.n > 2 ? firstDayOfWeek(a[2]) : 1;
        int rule = firstWeekOfYear(a, 3);
        int64_t day;
        int secs;
        splitDate(d, day, secs);
        int y, m, dd;
        civilFromSerial(day, y, m, dd);
        switch (iv) {
        case Interval::Year: return Variant::integer(y);
        case Interval::Quarter: return Variant::integer((m - 1) / 3 + 1);
        case Interval::Month: return Variant::integer(m);
        case Interval::DayOfYear: return Variant::integer(int(day - serialFromCivil(y, 1, 1) + 1));
        case Interval::Day: return Variant::integer(dd);
        case Interval::Weekday: return Variant::integer((weekdayOf(day) - first + 7) % 7 + 1);
        case Interval::Week: return Variant::integer(weekOfYear(day, first, rule));
        case Interval::Hour: return Variant::integer(secs / 3600);
        case Interval::Minute: return Variant::integer(secs / 60 % 60);
        case Interval::Second: return Variant::integer(secs % 60);
        }
        raise(5);
    }
    case DateValue: case TimeValue: {
        if (isNull(a[0])) raise(94);
        double d = toDate(a[0]);
        int64_t day;
        int secs;
        splitDate(d, day, secs);
        return Variant::date(id == DateValue ? double(day) : joinDate(0, secs));
    }
    case MonthName: {
        int32_t m = toLong(a[0]);
        if (m < 1 || m > 12) raise(5);
        return Variant::str(monthName(m, given(a, 1) && toBool(a[1])));
    }
    case WeekdayName: {
        int32_t wd = toLong(a[0]);
        if (wd < 1 || wd > 7) raise(5);
        int first = a.n > 2 ? firstDayOfWeek(a[2]) : 1;
        return Variant::str(weekdayName((wd - 1 + first - 1) % 7 + 1, given(a, 1) && toBool(a[1])));
    }
    case CCur: {
        if (isNull(a[0])) raise(94);
        return Variant::currency(toDouble(a[0]));
    }
    case FormatNumber: return Variant::str(formatNumeric(a, "", "", 1, false));
    case FormatCurrency: return Variant::str(formatNumeric(a, "$", "", 1, true));
    case FormatPercent: return Variant::str(formatNumeric(a, "", "%", 100, false));
    case FormatDateTime: {
        if (isNull(a[0])) raise(13);
        double d = toDate(a[0]);
        int32_t fmt = given(a, 1) ? toLong(a[1]) : 0;
        int64_t day;
        int secs;
        splitDate(d, day, secs);
        switch (fmt) {
        case 0: return Variant::str(formatDate(d));
        case 1: return Variant::str(longDate(day));
        case 2: return Variant::str(shortDate(day));
        case 3: return Variant::str(formatTime(secs, true));
        case 4: {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%02d:%02d", secs / 3600, secs / 60 % 60);
            return Variant::str(buf);
        }
        default: raise(5);
        }
    }
    case GetLocale: return Variant::lng(kLocale);
    case SetLocale:
        // One locale only: the call is accepted and changes nothing.
        return Variant::lng(kLocale);
    case GetRef: {
        std::string name = str(0);
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        Proc* p = nullptr;
        if (!findRoutine(name, p)) raise(5);
        return Variant::object(new ProcRef(p));
    }
    case ScriptEngine: return Variant::str("VBScript");
    case ScriptEngineMajorVersion: return Variant::lng(5);
    case ScriptEngineMinorVersion: return Variant::lng(8);
    case ScriptEngineBuildVersion: return Variant::lng(16384);
    case Escape: {
        if (isNull(a[0])) return Variant::null();
        std::string s = str(0), out;
        for (unsigned char c : s) {
            if (std::isalnum(c) || std::strchr("@*_+-./", c)) out += char(c);
            else {
                char buf[4];
                std::snprintf(buf, sizeof buf, "%%%02X", c);
                out += buf;
            }
        }
        if (out.size() > kMaxString) raise(7);
        return Variant::str(std::move(out));
    }
    case Unescape: {
        if (isNull(a[0])) return Variant::null();
        std::string s = str(0), out;
        auto hex = [&](size_t at, size_t n, unsigned& v) {
            if (at + n > s.size()) return false;
            v = 0;
            for (size_t k = at; k < at + n; ++k) {
                if (!std::isxdigit(static_cast<unsigned char>(s[k]))) return false;
                v = v * 16 + unsigned(std::isdigit(static_cast<unsigned char>(s[k])) ? s[k] - '0' : (s[k] | 0x20) - 'a' + 10);
            }
            return true;
        };
        for (size_t k = 0; k < s.size(); ++k) {
            unsigned v;
            if (s[k] == '%' && k + 1 < s.size() && (s[k + 1] == 'u' || s[k + 1] == 'U') && hex(k + 2, 4, v)) {
                out += v > 255 ? '?' : char(v);
                k += 5;
            } else if (s[k] == '%' && hex(k + 1, 2, v)) {
                out += char(v);
                k += 2;
            } else {
                out += s[k];
            }
        }
        return Variant::str(std::move(out));
    }
    case LenB:
        if (isNull(a[0])) return Variant::null();
        return Variant::lng(int32_t(str(0).size() * 2));
    case LeftB: case RightB: {
        if (isNull(a[0])) return Variant::null();
        std::string w = wide(str(0));
        int32_t n = toLong(a[1]);
        if (n < 0) raise(5);
        size_t take = std::min(size_t(n), w.size());
        return Variant::str(narrow(id == LeftB ? w.substr(0, take) : w.substr(w.size() - take)));
    }
    case MidB: {
        if (isNull(a[0])) return Variant::null();
        std::string w = wide(str(0));
        int32_t start = toLong(a[1]);
        if (start < 1) raise(5);
        int32_t n = given(a, 2) ? toLong(a[2]) : INT32_MAX;
        if (n < 0) raise(5);
        if (size_t(start - 1) >= w.size()) return Variant::str("");
        return Variant::str(narrow(w.substr(size_t(start - 1), size_t(n))));
    }
    case AscB: {
        std::string s = str(0);
        if (s.empty()) raise(5);
        return Variant::integer(static_cast<unsigned char>(s[0]));
    }
    case ChrB: {
        int32_t c = toLong(a[0]);
        if (c < 0 || c > 255) raise(5);
        return Variant::str(std::string(1, char(c)));
    }
    case InStrB: {
        int k = 0;
        int32_t start = 1;
        if (a.n >= 3) {
            if (isNull(a[0])) raise(94);
            start = toLong(a[0]);
            if (start < 1) raise(5);
            k = 1;
        }
        if (isNull(a[k]) || isNull(a[k + 1])) return Variant::null();
        std::string s = wide(str(k)), find = wide(str(k + 1));
        if (size_t(start) > s.size()) return Variant::lng(0);
        if (find.empty()) return Variant::lng(start);
        size_t p = s.find(find, size_t(start - 1));
        return Variant::lng(p == std::string::npos ? 0 : int32_t(p + 1));
    }
    default: raise(51);
    }
}

}  // namespace gorvik::vbs
