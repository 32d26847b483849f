// Dates as the language keeps them: a Double counting days since
// 1899-12-30, the fraction being the time of day. Dates before that day
// are negative with a positive time part (-1.25 is 12/29/1899 6:00 AM).
// Text is read and written in one fixed English (United States) form:
// month/day/year and 12-hour times with AM/PM.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gorvik::vbs {

constexpr double kMinDate = -657434.0;  // 1/1/100
constexpr double kMaxDate = 2958465.99999999;  // 12/31/9999 23:59:59

// Serial day number of a civil date (proleptic Gregorian).
int64_t serialFromCivil(int64_t y, int m, int d);
void civilFromSerial(int64_t serial, int& y, int& m, int& d);
// The day part (whole days, rounded toward zero) and the seconds of the time part.
void splitDate(double v, int64_t& day, int& secs);
// A date from its day and time of day (seconds), the inverse of splitDate.
double joinDate(int64_t day, double secs);
// DateSerial's rules: two-digit years, months and days out of range carry.
bool dateSerial(double y, double m, double d, double& out);
// Text to a date (US forms, optional time); false when it is not one.
bool parseDate(std::string_view s, double& out);
// 1 = Sunday ... 7 = Saturday.
int weekdayOf(int64_t day);
const char* monthName(int m, bool abbrev);
const char* weekdayName(int wd, bool abbrev);  // 1 = Sunday
std::string formatTime(int secs, bool seconds12);  // "1:05:09 PM"

}  // namespace gorvik::vbs
