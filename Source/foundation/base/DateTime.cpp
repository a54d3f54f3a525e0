// DateTime: day numbers through the days-from-civil algorithm of the
// proleptic Gregorian calendar, times through whole milliseconds.
#include "foundation/base/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace qgx {
namespace {

// Milliseconds per day; a TDateTime counts days, with the time of day as the fraction.
constexpr double kMsPerDay = 86400000.0;
// Days from 1970-01-01 to 1899-12-30.
constexpr long kEpochOffset = -25569;

// Days from 1970-01-01. Years are counted from March so that a leap day falls at the end, and an
// era of 400 years is 146097 days. For 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe
// 135080, and 584388 + 135080 - 719468 = 0.
long DaysFromCivil(long y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Rounds the division down for negative years, so that yoe stays between 0 and 399.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

TDateParts CivilFromDays(long z) {
  // The inverse of DaysFromCivil: 719468 moves day 0 to the March-based start of the era count.
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long y = static_cast<long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the next civil year, since the computed year starts in March.
  return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// Whole days and milliseconds of a value, with the fraction taken absolute.
void Split(TDateTime value, long& days, long& ms) {
  double whole = std::trunc(value);
  ms = std::lround(std::fabs(value - whole) * kMsPerDay);
  // Rounding can reach a whole day. For example, a fraction of 0.9999999999 gives 86400000 ms,
  // which becomes 0 ms of the next day (or of the previous day for a negative value).
  if (ms >= static_cast<long>(kMsPerDay)) {
    ms -= static_cast<long>(kMsPerDay);
    whole += value < 0 ? -1 : 1;
  }
  days = static_cast<long>(whole);
}

}  // namespace

bool IsValidDate(int year, int month, int day) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Only years 1 to 9999 count as valid.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool IsValidTime(int hour, int minute, int second, int millisecond) {
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 && millisecond >= 0 &&
         millisecond < 1000;
}

TDateTime EncodeDate(int year, int month, int day) {
  // No range check is done here; the caller checks with IsValidDate. EncodeDate(1970,1,1) is 0 +
  // 25569 = 25569.
  return static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                             kEpochOffset);
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  // 12:00:00.000 gives 43200000 / 86400000 = 0.5.
  return ((hour * 60.0 + minute) * 60.0 * 1000.0 + second * 1000.0 + millisecond) / kMsPerDay;
}

TDateParts DecodeDate(TDateTime value) {
  long days = 0;
  long ms = 0;
  Split(value, days, ms);
  // The fraction is taken as absolute, so -1.25 decodes to the day before 1899-12-30 at 06:00.
  return CivilFromDays(days + kEpochOffset);
}

TTimeParts DecodeTime(TDateTime value) {
  long days = 0;
  long ms = 0;
  Split(value, days, ms);
  TTimeParts t;
  // Split keeps ms below one day, so hour is at most 23.
  t.hour = static_cast<int>(ms / 3600000);
  t.minute = static_cast<int>(ms / 60000 % 60);
  t.second = static_cast<int>(ms / 1000 % 60);
  t.millisecond = static_cast<int>(ms % 1000);
  return t;
}

TDateTime Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&secs, &local);
  // The milliseconds come from the same clock reading as the seconds, so the two parts agree.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms));
}

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
  // Whole milliseconds, cut once here: DecodeTime rounds to the nearest one,
  // which would show 12:00:59.9996 as the next minute. The microsecond added
  // covers the error of the value's binary fraction.
  const TDateTime whole = std::floor(value * kMsPerDay + 1e-3) / kMsPerDay;
  const TDateParts d = DecodeDate(whole);
  const TTimeParts t = DecodeTime(whole);
  struct Token {
    std::string_view text;
    int value, width;
  };
  const Token tokens[] = {{"yyyy", d.year, 4}, {"MM", d.month, 2},  {"dd", d.day, 2},         {"HH", t.hour, 2},
                          {"mm", t.minute, 2}, {"ss", t.second, 2}, {"zzz", t.millisecond, 3}};
  std::string out;
  // At each position the tokens are tried in the listed order and the first prefix match is used.
  // Letter case separates "MM" (month) from "mm" (minute), and other characters are copied. For
  // example, "HH:mm" with 0.5 gives "12:00".
  for (std::size_t i = 0; i < pattern.size();) {
    bool matched = false;
    for (const Token& token : tokens) {
      if (pattern.substr(i, token.text.size()) != token.text) continue;
      char digits[16];
      // The width only pads with zeros; a longer value is printed in full.
      std::snprintf(digits, sizeof digits, "%0*d", token.width, token.value);
      out += digits;
      i += token.text.size();
      matched = true;
      break;
    }
    if (!matched) out += pattern[i++];
  }
  return out;
}

std::string FormatDate(const std::chrono::year_month_day& date, char separator) {
  const std::string pattern = std::string("yyyy") + separator + "MM" + separator + "dd";
  // The date is encoded at midnight, so only the date tokens carry data. Passing '-' gives
  // "yyyy-MM-dd".
  return FormatDateTime(pattern, EncodeDate(static_cast<int>(date.year()), static_cast<int>(unsigned(date.month())),
                                            static_cast<int>(unsigned(date.day()))));
}

std::string DateTimeText(TDateTime value) { return FormatDateTime("yyyy-MM-dd HH:mm:ss", value); }

}  // namespace qgx
