/*
 * Converts between the language's Double dates and calendar fields, and reads and writes their US
 * text forms. serialFromCivil and civilFromSerial map a proleptic Gregorian year, month and day to
 * a whole day number and back. splitDate and joinDate move between a Double and a pair of day and
 * seconds of day. dateSerial and parseDate build serials from numbers or from text, checking them
 * with the same day arithmetic, and the name tables serve both parsing and the name lookups. Only
 * parseDate reads the clock, and only for a date typed without a year.
 */
#include "scripting/vbscript/dates.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>
#include <vector>

namespace gorvik::vbs {

namespace {
// Index m-1 holds month m; tokens matches these too, full or short, without regard to case.
const char* const kMonths[12] = {"January", "February", "March", "April", "May", "June", "July",
                                 "August", "September", "October", "November", "December"};
const char* const kMonthsShort[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Index 0 is Sunday, matching weekdayOf's 1 = Sunday once one is subtracted.
const char* const kDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kDaysShort[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// The local year, used for a date typed without one, such as "5/6".
int currentYear() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_year + 1900;
}
}  // namespace

// Years here begin in March: January and February count as months 11 and 12 of the year before, so
// the leap day falls at the end of a year. era is floored toward minus infinity so that negative
// years still give yoe in 0..399. Traced: (1899, 12, 30) gives era 4, yoe 299, doy 304 and doe
// 109511, and the two offsets then bring the sum to 0, the language's day zero.
int64_t serialFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = unsigned((153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468 + 25569;
}

// The same era split as serialFromCivil, run backward: serial 0 yields 1899, 12, 30. The era
// division floors for negative day counts so that doe stays within one era.
void civilFromSerial(int64_t serial, int& y, int& m, int& d) {
    int64_t z = serial - 25569 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(int64_t(yoe) + era * 400 + (m <= 2));
}

// The time part is taken from the absolute fraction, so -1.25 gives day -1 and 21600 seconds (6:00
// AM). A fraction that rounds up to a whole 86400 seconds becomes the next day away from zero at 0
// seconds: 0.9999999 gives day 1 and secs 0.
void splitDate(double v, int64_t& day, int& secs) {
    double whole = std::trunc(v);
    long s = std::lround(std::fabs(v - whole) * 86400.0);
    if (s >= 86400) { s -= 86400; whole += v < 0 ? -1 : 1; }
    day = int64_t(whole);
    secs = int(s);
}

// Negative days subtract the time so that the fraction stays the time of day: (-1, 21600) gives
// -1.25 and (2, 43200) gives 2.5.
double joinDate(int64_t day, double secs) {
    double t = secs / 86400.0;
    return day >= 0 ? double(day) + t : double(day) - t;
}

bool dateSerial(double y, double m, double d, double& out) {
    // The bounds on each argument keep the int64 conversions and the carry arithmetic far from
    // overflow; the negated form also rejects NaN, whose comparisons are all false.
    if (!(std::fabs(y) < 1e6 && std::fabs(m) < 1e7 && std::fabs(d) < 1e8)) return false;
    int64_t yy = int64_t(std::nearbyint(y)), mm = int64_t(std::nearbyint(m)), dd = int64_t(std::nearbyint(d));
    // Years 0..29 become 2000..2029 and 30..99 become 1930..1999, so 5 is 2005.
    if (yy >= 0 && yy < 30) yy += 2000;
    else if (yy >= 30 && yy < 100) yy += 1900;
    mm -= 1;
    // Months carry into the year with floor division. Month 14 (mm 13) adds one year and leaves
    // February; month 0 (mm -1) takes one year off and, after the modulo, gives December.
    yy += mm >= 0 ? mm / 12 : -((11 - mm) / 12);
    mm = ((mm % 12) + 12) % 12;
    if (yy < 100 || yy > 9999) return false;
    // Days carry by plain addition to the first of the month, so day 0 is the last day of the
    // month before and day 32 of January runs into February.
    int64_t serial = serialFromCivil(yy, int(mm + 1), 1) + dd - 1;
    if (double(serial) < kMinDate || double(serial) > kMaxDate) return false;
    out = double(serial);
    return true;
}

// Day 0 maps to 7 (Saturday) and day 1 to 1 (Sunday); the +7 lifts C++'s negative remainder, so
// day -1 gives 6.
int weekdayOf(int64_t day) { return int(((day % 7) + 7 + 6) % 7) + 1; }

// m and wd must be 1-based and within range; nothing here checks them.
const char* monthName(int m, bool abbrev) { return abbrev ? kMonthsShort[m - 1] : kMonths[m - 1]; }
const char* weekdayName(int wd, bool abbrev) { return abbrev ? kDaysShort[wd - 1] : kDays[wd - 1]; }

// secs is expected in 0..86399: 0 prints 12:00 AM and 46800 prints 1:00 PM; hours 0 and 12 both
// show as 12.
std::string formatTime(int secs, bool withSeconds) {
    int h = secs / 3600, mi = secs / 60 % 60, s = secs % 60;
    char buf[32];
    if (withSeconds)
        std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", h % 12 == 0 ? 12 : h % 12, mi, s, h < 12 ? "AM" : "PM");
    else
        std::snprintf(buf, sizeof buf, "%d:%02d %s", h % 12 == 0 ? 12 : h % 12, mi, h < 12 ? "AM" : "PM");
    return buf;
}

namespace {

// One token of date text. value is the number, the 1-based month or weekday, or 0/1 for AM/PM.
// digits counts a number's digits, so "05" and "5" are told apart when deciding whether a number
// is a year.
struct Part {
    enum Kind { Num, Month, AmPm, Colon, Sep, DayName } kind;
    int value = 0;
    int digits = 0;
};

// Splits text into Parts, where spaces, tabs and commas only separate. Any other character, a
// number of more than six digits or an unknown word makes the whole text fail. Words are compared
// without regard to case, first against AM/PM and their one-letter forms, then month names (full,
// short or "Sept"), then day names.
bool tokens(std::string_view s, std::vector<Part>& out) {
    size_t k = 0;
    while (k < s.size()) {
        char c = s[k];
        if (c == ' ' || c == '\t' || c == ',') { ++k; continue; }
        if (c >= '0' && c <= '9') {
            Part p{Part::Num};
            while (k < s.size() && s[k] >= '0' && s[k] <= '9') {
                if (p.digits >= 6) return false;
                p.value = p.value * 10 + (s[k] - '0');
                ++p.digits;
                ++k;
            }
            out.push_back(p);
            continue;
        }
        if (c == ':') { out.push_back({Part::Colon}); ++k; continue; }
        if (c == '/' || c == '-' || c == '.') { out.push_back({Part::Sep}); ++k; continue; }
        // OR with 0x20 lowercases ASCII letters, so one range test covers both cases.
        if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') {
            size_t b = k;
            while (k < s.size() && (s[k] | 0x20) >= 'a' && (s[k] | 0x20) <= 'z') ++k;
            std::string_view w = s.substr(b, k - b);
            auto is = [&](const char* x) { return w.size() == std::strlen(x) && strncasecmp(w.data(), x, w.size()) == 0; };
            if (is("am") || is("a")) { out.push_back({Part::AmPm, 0}); continue; }
            if (is("pm") || is("p")) { out.push_back({Part::AmPm, 1}); continue; }
            bool found = false;
            for (int m = 0; m < 12 && !found; ++m) {
                if (is(kMonths[m]) || is(kMonthsShort[m]) || (m == 8 && is("sept"))) {
                    out.push_back({Part::Month, m + 1});
                    found = true;
                }
            }
            for (int d = 0; d < 7 && !found; ++d) {
                if (is(kDays[d]) || is(kDaysShort[d])) { out.push_back({Part::DayName, d + 1}); found = true; }
            }
            if (!found) return false;
            continue;
        }
        return false;
    }
    return true;
}

int fullYear(const Part& p) {
    // Years of one or two digits take the same window as dateSerial: "29" is 2029 and "30" is
    // 1930. "0030" keeps 30 and later fails validDay's floor of 100.
    if (p.digits <= 2) return p.value < 30 ? 2000 + p.value : 1900 + p.value;
    return p.value;
}

// A date is valid when it survives the round trip unchanged: February 30 comes back as a day in
// March, so d2 differs from d.
bool validDay(int y, int m, int d) {
    if (m < 1 || m > 12 || d < 1 || y < 100 || y > 9999) return false;
    int y2, m2, d2;
    civilFromSerial(serialFromCivil(y, m, d), y2, m2, d2);
    return d2 == d;
}

}  // namespace

// Finds the time first, if there is one, and it must end the text. Everything before it is the
// date: numbers, at most one month name, and separators and day names, which are ignored. A time
// with no date part gives day 0, so "3 PM" is 0.625. Numbers are read as month/day/year unless a
// year shows itself by more than two digits or a value over 31. A month/day pair that is invalid
// as given but valid when swapped is swapped, so "13/5/2000" is May 13.
bool parseDate(std::string_view s, double& out) {
    if (s.size() > 128) return false;
    std::vector<Part> p;
    if (!tokens(s, p) || p.empty()) return false;
    // Time: N:N[:N] [AM|PM], or N AM|PM.
    bool hasTime = false;
    int secs = 0;
    size_t timeAt = p.size();
    for (size_t k = 0; k < p.size(); ++k) {
        // A time starts at the first number followed by a colon, or by AM/PM when no separator
        // comes just before it, so a number right after a separator is never read as an hour.
        bool colon = p[k].kind == Part::Num && k + 1 < p.size() && p[k + 1].kind == Part::Colon;
        bool ampm = p[k].kind == Part::Num && k + 1 < p.size() && p[k + 1].kind == Part::AmPm &&
                    (k == 0 || p[k - 1].kind != Part::Sep);
        if (!colon && !ampm) continue;
        timeAt = k;
        int h = p[k].value, mi = 0, sec = 0;
        size_t j = k + 1;
        if (colon) {
            if (j + 1 >= p.size() || p[j + 1].kind != Part::Num) return false;
            mi = p[j + 1].value;
            j += 2;
            if (j + 1 < p.size() && p[j].kind == Part::Colon && p[j + 1].kind == Part::Num) {
                sec = p[j + 1].value;
                j += 2;
            }
        }
        if (j < p.size() && p[j].kind == Part::AmPm) {
            // 12-hour hours must be 1..12; 12 AM becomes 0 and 12 PM stays 12.
            if (h < 1 || h > 12) return false;
            h = h % 12 + (p[j].value ? 12 : 0);
            ++j;
        }
        if (h > 23 || mi > 59 || sec > 59) return false;
        if (j != p.size()) return false;  // the time comes last
        secs = h * 3600 + mi * 60 + sec;
        hasTime = true;
        break;
    }
    // Date: the parts before the time.
    std::vector<Part> nums;
    int month = 0;
    for (size_t k = 0; k < timeAt; ++k) {
        if (p[k].kind == Part::Num) nums.push_back(p[k]);
        else if (p[k].kind == Part::Month) {
            // A second month name makes the whole text fail.
            if (month) return false;
            month = p[k].value;
        } else if (p[k].kind == Part::Sep || p[k].kind == Part::DayName) continue;
        else return false;
    }
    int64_t day = 0;
    if (nums.empty() && !month) {
        if (!hasTime) return false;
    } else {
        int y, m, d;
        if (month) {
            m = month;
            // With a month name, a short first number is the day: "March 5, 99" is day 5 of 1999,
            // and "1999 March 5" is read the other way round.
            if (nums.size() == 2) {
                if (nums[0].digits <= 2) { d = nums[0].value; y = fullYear(nums[1]); }
                else { y = fullYear(nums[0]); d = nums[1].value; }
            } else if (nums.size() == 1) {
                // A single number beside a month name is a year when it can only be one, with day
                // 1 assumed; otherwise it is a day of the current year.
                if (nums[0].digits > 2 || nums[0].value > 31) { y = fullYear(nums[0]); d = 1; }
                else { d = nums[0].value; y = currentYear(); }
            } else {
                return false;
            }
        } else if (nums.size() == 3) {
            if (nums[0].digits > 2 || nums[0].value > 31) {  // y/m/d
                y = fullYear(nums[0]); m = nums[1].value; d = nums[2].value;
            } else {
                m = nums[0].value; d = nums[1].value; y = fullYear(nums[2]);
                if (!validDay(y, m, d) && validDay(y, d, m)) std::swap(m, d);
            }
        } else if (nums.size() == 2) {
            // Two numbers where the second looks like a year are read as month/year on day 1.
            if (nums[1].digits > 2 || nums[1].value > 31) { m = nums[0].value; d = 1; y = fullYear(nums[1]); }
            else {
                m = nums[0].value; d = nums[1].value; y = currentYear();
                if (!validDay(y, m, d) && validDay(y, d, m)) std::swap(m, d);
            }
        } else {
            return false;
        }
        if (!validDay(y, m, d)) return false;
        day = serialFromCivil(y, m, d);
    }
    out = joinDate(day, secs);
    return true;
}

}  // namespace gorvik::vbs
