// The rest of the language's library: dates and times, Currency, the
// Format... functions, locale, GetRef, the engine's version, Escape. There is one fixed locale, English (United
// States, 1033): month/day/year dates, 12-hour times, "$" and "," and ".".
// Every function here works on bounded input (strings are capped by the
// engine), so none needs more than the usual statement count.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "scripting/vbscript/builtins.h"
#include "scripting/vbscript/dates.h"
#include "scripting/vbscript/interp.h"

namespace gorvik::vbs {

namespace {

// Returned by both GetLocale and SetLocale.
constexpr int kLocale = 1033;

bool isNull(const Variant& v) { return v.t == VT::Null; }
// An argument counts as given only if present and not Empty, so passing Empty explicitly selects
// the default, as in FormatNumber(x, Empty).
bool given(ArgPack& a, int k) { return a.n > k && a[k].t != VT::Empty; }

Variant checkedDate(double d) {
    // Written as a negated range test so that NaN also fails and raises 5.
    if (!(d >= kMinDate && d <= kMaxDate)) raise(5);
    return Variant::date(d);
}

// Rounds toward negative infinity for positive b: floorDiv(-1, 86400) is -1 and floorDiv(-86400,
// 86400) is -1, where plain division gives 0 for the first.
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Seconds on a straight time line.
int64_t lineSeconds(double v) {
    // Whole seconds as day * 86400 plus the seconds of the day from splitDate, so adding and
    // comparing times becomes integer arithmetic.
    int64_t day;
    int secs;
    splitDate(v, day, secs);
    return day * 86400 + secs;
}

double fromLineSeconds(int64_t s) {
    // Inverse of lineSeconds: -3600 gives day -1 and 82800 seconds, so the remainder handed to
    // joinDate always lies in 0..86399.
    int64_t day = floorDiv(s, 86400);
    return joinDate(day, double(s - day * 86400));
}

int daysInMonth(int y, int m) {
    // Counts from the serial of the 1st to the serial of the next month's 1st; December wraps to
    // January of y + 1. February 2024 gives 29.
    int64_t a = serialFromCivil(y, m, 1);
    int64_t b = m == 12 ? serialFromCivil(y + 1, 1, 1) : serialFromCivil(y, m + 1, 1);
    return int(b - a);
}

enum class Interval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second };

Interval interval(const Variant& v) {
    // Case-insensitive; "y" is day of year and "w" weekday, distinct from "yyyy" and "ww".
    // Anything else raises 5.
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
    // Missing, Empty or 0 all mean rule 1; values outside 0..3 raise 5.
    if (!given(a, k)) return 1;
    int32_t w = toLong(a[k]);
    if (w < 0 || w > 3) raise(5);
    return w == 0 ? 1 : w;
}

// The first day of week 1 of year y.
int64_t weekOneStart(int y, int first, int rule) {
    int64_t jan1 = serialFromCivil(y, 1, 1);
    // off counts days from the week's first day forward to Jan 1. Rule 1 starts week one in the
    // week holding Jan 1; rule 2 keeps that week only if at least four of its days are in the new
    // year (off <= 3); rule 3 needs a full week, so it starts on Jan 1 only when off is 0. With
    // off 4, rule 1 starts at Jan 1 - 4, rules 2 and 3 at Jan 1 + 3.
    int off = (weekdayOf(jan1) - first + 7) % 7;
    if (rule == 2) return off <= 3 ? jan1 - off : jan1 - off + 7;
    if (rule == 3) return off == 0 ? jan1 : jan1 - off + 7;
    return jan1 - off;
}

int weekOfYear(int64_t day, int first, int rule) {
    int y, m, d;
    civilFromSerial(day, y, m, d);
    int64_t start = weekOneStart(y, first, rule);
    // Days before week one of their own year are counted from week one of the year before, so they
    // get a high week number rather than 0.
    if (day < start) start = weekOneStart(y - 1, first, rule);
    return int((day - start) / 7 + 1);
}

// Formats |x| rounded to `digits` decimals, with thousands separators.
std::string number(double x, int digits, bool leading, bool group) {
    double scale = std::pow(10.0, digits);
    double r = std::fabs(x);
    // Rounds itself only while r * scale stays below 1e15; larger values, including products that
    // overflow, are left to snprintf.
    if (r * scale < 1e15) r = std::round(r * scale) / scale;  // halves away from zero
    char buf[720];  // 309 digits, a point and up to 255 decimals
    std::snprintf(buf, sizeof buf, "%.*f", digits, r);
    std::string s = buf;
    size_t dot = s.find('.');
    std::string whole = s.substr(0, dot), frac = dot == std::string::npos ? "" : s.substr(dot);
    if (group && whole.size() > 3) {
        std::string g;
        for (size_t k = 0; k < whole.size(); ++k) {
            // Puts a comma before each digit whose count of digits to its right is a multiple of
            // three: "1234567" becomes "1,234,567".
            if (k && (whole.size() - k) % 3 == 0) g += ',';
            g += whole[k];
        }
        whole = g;
    }
    // Without a leading digit, 0.5 at two decimals prints ".50"; the lone "0" is dropped only when
    // a fraction follows.
    if (!leading && whole == "0" && !frac.empty()) whole.clear();
    return whole + frac;
}

// FormatNumber/Currency/Percent: (value, digits, leading digit, parentheses, grouping).
std::string formatNumeric(ArgPack& a, const char* prefix, const char* suffix, double factor, bool parensDefault) {
    // Null raises 13. Digits -1 or missing mean 2 decimals; below -1 or above 255 raise 5. The
    // tristate arguments treat -2 and missing as the default and any other nonzero value as on.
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
    // A value that rounds to zero, such as -0.001 at two decimals, prints "0.00" with no sign or
    // parentheses.
    bool zero = body.find_first_not_of("0.,") == std::string::npos;
    std::string out = std::string(prefix) + body + suffix;
    // The sign wraps prefix and suffix together: FormatCurrency(-1234.5) gives "($1,234.50)" and
    // FormatNumber(-1234.5) gives "-1,234.50".
    if (x < 0 && !zero) out = parens ? "(" + out + ")" : "-" + out;
    return out;
}

std::string longDate(int64_t day) {
    int y, m, d;
    civilFromSerial(day, y, m, d);
    char buf[64];
    // Names use the same false flag that MonthName passes when its second argument is omitted; day
    // and year are not padded.
    std::snprintf(buf, sizeof buf, "%s, %s %d, %d", weekdayName(weekdayOf(day), false), monthName(m, false), d, y);
    return buf;
}

std::string shortDate(int64_t day) {
    int y, m, d;
    civilFromSerial(day, y, m, d);
    char buf[32];
    // Month/day/year without zero padding, for example 1/5/2024.
    std::snprintf(buf, sizeof buf, "%d/%d/%d", m, d, y);
    return buf;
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
        // Each argument is passed as its dereferenced value in a fresh Variant, not as the
        // caller's reference.
        for (int k = 0; k < args.n; ++k) pk.push(Variant(args[k].deref()));
        return in.callProc(proc, nullptr, pk);
    }
};

// ---------------------------------------------------------------- dates

Variant cdateOf(Interp&, ArgPack& a, Frame&) { return Variant::date(toDate(a[0])); }

Variant isDateOf(Interp&, ArgPack& a, Frame&) {
    // Date values count; strings count if parseDate accepts them; numbers and every other type
    // give False, even where CDate would convert them.
    const Variant& v = a[0].deref();
    double d;
    if (v.t == VT::Date) return Variant::boolean(true);
    return Variant::boolean(v.t == VT::String && parseDate(v.sv(), d));
}

Variant dateSerialOf(Interp&, ArgPack& a, Frame&) {
    double d;
    // dateSerial converts the possibly out-of-range parts; a false return raises 5.
    if (!dateSerial(toDouble(a[0]), toDouble(a[1]), toDouble(a[2]), d)) raise(5);
    return Variant::date(d);
}

Variant timeSerialOf(Interp&, ArgPack& a, Frame&) {
    double h = toDouble(a[0]), m = toDouble(a[1]), s = toDouble(a[2]);
    // Each part is rounded to a whole number before summing, and the total may be negative or
    // exceed a day: TimeSerial(25, 0, 0) is 90000 seconds, which fromLineSeconds splits into day 1
    // and 3600 seconds; TimeSerial(0, -1, 0) becomes day -1 and 86340 seconds.
    double total = std::nearbyint(h) * 3600 + std::nearbyint(m) * 60 + std::nearbyint(s);
    // Checked on the double before converting to int64, so huge parts raise 6 instead of
    // overflowing.
    if (!(std::fabs(total) < 1e11)) raise(6);
    return checkedDate(fromLineSeconds(int64_t(total)));
}

Variant dateAddOf(Interp&, ArgPack& a, Frame&) {
    Interval iv = interval(a[0]);
    double n = toDouble(a[1]);
    // n is truncated toward zero, so 1.9 adds one unit and -1.9 subtracts one; the 1e10 bound
    // keeps k * 7 * 86400 within int64.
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
        // Months are added on one running count, then the day is clamped to the target month's
        // length: Jan 31 plus one month lands on Feb 28 or 29 with the time of day kept. A
        // resulting year outside 100..9999 raises 5.
        int64_t total = int64_t(y) * 12 + (m - 1) + months;
        int64_t ny = floorDiv(total, 12);
        int nm = int(total - ny * 12) + 1;
        if (ny < 100 || ny > 9999) raise(5);
        int nd = std::min(dd, daysInMonth(int(ny), nm));
        return checkedDate(joinDate(serialFromCivil(ny, nm, nd), secs));
    }
    case Interval::DayOfYear: case Interval::Day: case Interval::Weekday:
        // Day, day of year and weekday all add whole days.
        return checkedDate(fromLineSeconds(lineSeconds(d) + k * 86400));
    case Interval::Week: return checkedDate(fromLineSeconds(lineSeconds(d) + k * 7 * 86400));
    case Interval::Hour: return checkedDate(fromLineSeconds(lineSeconds(d) + k * 3600));
    case Interval::Minute: return checkedDate(fromLineSeconds(lineSeconds(d) + k * 60));
    case Interval::Second: return checkedDate(fromLineSeconds(lineSeconds(d) + k));
    }
    raise(5);
}

Variant dateDiffOf(Interp&, ArgPack& a, Frame&) {
    Interval iv = interval(a[0]);
    // Either date Null gives Null, but the interval is parsed first, so a bad interval still
    // raises.
    if (isNull(a[1]) || isNull(a[2])) return Variant::null();
    double d1 = toDate(a[1]), d2 = toDate(a[2]);
    int first = a.n > 3 ? firstDayOfWeek(a[3]) : 1;
    // Only range-checked; the week rule changes no DateDiff result.
    firstWeekOfYear(a, 4);
    int64_t s1 = lineSeconds(d1), s2 = lineSeconds(d2);
    int64_t day1 = floorDiv(s1, 86400), day2 = floorDiv(s2, 86400);
    int y1, m1, dd1, y2, m2, dd2;
    civilFromSerial(day1, y1, m1, dd1);
    civilFromSerial(day2, y2, m2, dd2);
    int64_t r = 0;
    switch (iv) {
    // Year, quarter and month count calendar boundaries crossed, not time elapsed: Dec 31 to Jan 1
    // of the next year is 1 year, and Jan 31 to Feb 1 is 1 month.
    case Interval::Year: r = y2 - y1; break;
    case Interval::Quarter: r = (int64_t(y2) * 4 + (m2 - 1) / 3) - (int64_t(y1) * 4 + (m1 - 1) / 3); break;
    case Interval::Month: r = (int64_t(y2) * 12 + m2) - (int64_t(y1) * 12 + m1); break;
    case Interval::DayOfYear: case Interval::Day: r = day2 - day1; break;
    // Weekday counts whole 7-day spans, truncating toward zero: 13 days give 1 and -13 give -1.
    case Interval::Weekday: r = (day2 - day1) / 7; break;
    case Interval::Week: {
        // Each date is moved back to the start of its week, then the gap is divided by 7, so "ww"
        // counts week-start days crossed.
        auto start = [&](int64_t day) { return day - (weekdayOf(day) - first + 7) % 7; };
        r = (start(day2) - start(day1)) / 7;
        break;
    }
    // Floor division makes 10:59:59 to 11:00:00 count as one hour although one second elapsed, and
    // keeps counts consistent for negative second values.
    case Interval::Hour: r = floorDiv(s2, 3600) - floorDiv(s1, 3600); break;
    case Interval::Minute: r = floorDiv(s2, 60) - floorDiv(s1, 60); break;
    case Interval::Second: r = s2 - s1; break;
    }
    // Results outside the Long range raise 6, which seconds over wide spans can reach.
    if (r < INT32_MIN || r > INT32_MAX) raise(6);
    return Variant::lng(int32_t(r));
}

Variant datePartOf(Interp&, ArgPack& a, Frame&) {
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
    // Numbered from the chosen first day: a date on that day gives 1.
    case Interval::Weekday: return Variant::integer((weekdayOf(day) - first + 7) % 7 + 1);
    case Interval::Week: return Variant::integer(weekOfYear(day, first, rule));
    case Interval::Hour: return Variant::integer(secs / 3600);
    case Interval::Minute: return Variant::integer(secs / 60 % 60);
    case Interval::Second: return Variant::integer(secs % 60);
    }
    raise(5);
}

// DateValue (the day) and TimeValue (the time of day).
template <bool dayPart>
Variant dateOrTimeValue(Interp&, ArgPack& a, Frame&) {
    // Null raises 94. DateValue keeps only the day, with time 00:00; TimeValue keeps only the
    // time, with day 0.
    if (isNull(a[0])) raise(94);
    double d = toDate(a[0]);
    int64_t day;
    int secs;
    splitDate(d, day, secs);
    return Variant::date(dayPart ? double(day) : joinDate(0, secs));
}

Variant monthNameOf(Interp&, ArgPack& a, Frame&) {
    int32_t m = toLong(a[0]);
    // Months 1..12 only; the optional second argument reaches monthName as a boolean.
    if (m < 1 || m > 12) raise(5);
    return Variant::str(monthName(m, given(a, 1) && toBool(a[1])));
}

Variant weekdayNameOf(Interp&, ArgPack& a, Frame&) {
    int32_t wd = toLong(a[0]);
    if (wd < 1 || wd > 7) raise(5);
    int first = a.n > 2 ? firstDayOfWeek(a[2]) : 1;
    // wd counts from the chosen first day: with first 2, wd 1 maps to weekday 2 and wd 7 wraps to
    // 1.
    return Variant::str(weekdayName((wd - 1 + first - 1) % 7 + 1, given(a, 1) && toBool(a[1])));
}

// Names are lower case; library() merges this family with the others.
const Builtin dates[] = {
    {"cdate", 1, 1, cdateOf},
    {"isdate", 1, 1, isDateOf},
    {"dateserial", 3, 3, dateSerialOf},
    {"timeserial", 3, 3, timeSerialOf},
    {"dateadd", 3, 3, dateAddOf},
    {"datediff", 3, 5, dateDiffOf},
    {"datepart", 2, 4, datePartOf},
    {"datevalue", 1, 1, dateOrTimeValue<true>},
    {"timevalue", 1, 1, dateOrTimeValue<false>},
    {"monthname", 1, 2, monthNameOf},
    {"weekdayname", 1, 3, weekdayNameOf},
};

// ---------------------------------------------------------------- currency and formats

Variant ccurOf(Interp&, ArgPack& a, Frame&) {
    if (isNull(a[0])) raise(94);
    return Variant::currency(toDouble(a[0]));
}

Variant formatDateTimeOf(Interp&, ArgPack& a, Frame&) {
    if (isNull(a[0])) raise(13);
    double d = toDate(a[0]);
    // Missing or Empty format means 0; only 0 to 4 are accepted and anything else raises 5. Format
    // 4 is always 24-hour with zero padding, as in 13:05.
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

// The three numeric formatters differ only in prefix, suffix, scale factor and whether negatives
// default to parentheses, which only FormatCurrency does; FormatPercent multiplies by 100, so
// 0.256 gives "25.60%".
const Builtin formats[] = {
    {"ccur", 1, 1, ccurOf},
    {"formatnumber", 1, 5, [](Interp&, ArgPack& a, Frame&) { return Variant::str(formatNumeric(a, "", "", 1, false)); }},
    {"formatcurrency", 1, 5, [](Interp&, ArgPack& a, Frame&) { return Variant::str(formatNumeric(a, "$", "", 1, true)); }},
    {"formatpercent", 1, 5, [](Interp&, ArgPack& a, Frame&) { return Variant::str(formatNumeric(a, "", "%", 100, false)); }},
    {"formatdatetime", 1, 2, formatDateTimeOf},
};

// ---------------------------------------------------------------- the engine and its locale

Variant getRefOf(Interp& in, ArgPack& a, Frame&) {
    // The name is lowered before lookup; an unknown routine raises 5. The returned object runs the
    // routine through its default member.
    std::string name = toStr(a[0]);
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    Proc* p = nullptr;
    if (!in.findRoutine(name, p)) raise(5);
    return Variant::object(new ProcRef(p));
}

// One locale only: SetLocale is accepted and changes nothing.
Variant localeOf(Interp&, ArgPack&, Frame&) { return Variant::lng(kLocale); }

// Each instantiation returns its fixed number as a Long.
template <int32_t number>
Variant versionOf(Interp&, ArgPack&, Frame&) { return Variant::lng(number); }

const Builtin engine[] = {
    {"getlocale", 0, 0, localeOf},
    {"setlocale", 0, 1, localeOf},
    {"getref", 1, 1, getRefOf},
    {"scriptengine", 0, 0, [](Interp&, ArgPack&, Frame&) { return Variant::str("VBScript"); }},
    {"scriptenginemajorversion", 0, 0, versionOf<5>},
    {"scriptengineminorversion", 0, 0, versionOf<8>},
    {"scriptenginebuildversion", 0, 0, versionOf<16384>},
};

// ---------------------------------------------------------------- escapes

Variant escapeOf(Interp&, ArgPack& a, Frame&) {
    // Null passes through. Letters, digits and @*_+-./ are kept; every other byte becomes %XX in
    // upper-case hex, one escape per byte, so a space gives %20 while "a+b" stays as it is.
    if (isNull(a[0])) return Variant::null();
    std::string s = toStr(a[0]), out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || std::strchr("@*_+-./", c)) out += char(c);
        else {
            char buf[4];
            // buf holds "%XX" and the terminator.
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    // Escaping can triple the length, so the result is checked against kMaxString and raises 7
    // when too long.
    if (out.size() > kMaxString) raise(7);
    return Variant::str(std::move(out));
}

Variant unescapeOf(Interp&, ArgPack& a, Frame&) {
    // Null passes through.
    if (isNull(a[0])) return Variant::null();
    std::string s = toStr(a[0]), out;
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
        // %uXXXX decodes to one byte, or '?' when above 255; %XX decodes to one byte; a '%'
        // without valid hex after it, as in "%zz" or a trailing "%4", is copied as it stands.
        // Example: "%u0041%20" gives "A ".
        if (s[k] == '%' && k + 1 < s.size() && (s[k + 1] == 'u' || s[k + 1] == 'U') && hex(k + 2, 4, v)) {
            out += v > 255 ? '?' : char(v);
            // With the loop's ++k this moves past all six characters of %uXXXX.
            k += 5;
        } else if (s[k] == '%' && hex(k + 1, 2, v)) {
            out += char(v);
            // With the loop's ++k this moves past all three characters of %XX.
            k += 2;
        } else {
            out += s[k];
        }
    }
    return Variant::str(std::move(out));
}

const Builtin escapes[] = {
    {"escape", 1, 1, escapeOf},
    {"unescape", 1, 1, unescapeOf},
};

// All of the library's families in one table.
const std::vector<Builtin>& library() {
    // Built once on first use by copying the four families, dates first, into one vector.
    static const std::vector<Builtin> all = [] {
        std::vector<Builtin> out;
        for (auto family : {std::span<const Builtin>(dates), std::span<const Builtin>(formats),
                            std::span<const Builtin>(engine), std::span<const Builtin>(escapes)})
            out.insert(out.end(), family.begin(), family.end());
        return out;
    }();
    return all;
}

}  // namespace

// The span views the static vector, so it stays valid for the program's lifetime.
std::span<const Builtin> libraryBuiltins() { return library(); }

// Null raises 94; Date values pass as they are; strings must parse or raise 13; any other value is
// read as a number and raises 6 outside kMinDate..kMaxDate, NaN included.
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
    // Empty or 0 means 1, 1..7 pass through, and anything else raises 5; Empty is tested before
    // toLong so it is never converted.
    if (v.deref().t == VT::Empty) return 1;
    int32_t d = toLong(v);
    if (d < 0 || d > 7) raise(5);
    return d == 0 ? 1 : d;
}

}  // namespace gorvik::vbs
