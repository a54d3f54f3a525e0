// DateTime: the date-time value of the system, a count of days since
// 1899-12-30 00:00 whose fraction is the time of day (so 0 is that midnight,
// 1.5 is 1899-12-31 12:00). Settings, databases and logs exchange dates and
// times in this form; these helpers build and take such values apart.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace qgx {

using TDateTime = double;

struct TDateParts {
  int year = 0, month = 0, day = 0;
};

struct TTimeParts {
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// True for a day of the Gregorian calendar between years 1 and 9999.
bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int millisecond);

// The value of that day at midnight; requires IsValidDate.
TDateTime EncodeDate(int year, int month, int day);
// The fraction of a day for that time; requires IsValidTime.
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);

// The calendar day of a value (its whole part), and its time of day (the
// fraction, rounded to the millisecond; a negative value's fraction counts
// forwards from midnight like a positive one's).
TDateParts DecodeDate(TDateTime value);
TTimeParts DecodeTime(TDateTime value);

// The current local date and time.
TDateTime Now();

// value written by pattern: "yyyy", "MM", "dd", "HH", "mm", "ss" and "zzz"
// stand for the year, month, day, hour, minute, second and millisecond,
// zero-padded; every other character is copied. "yyyy-MM-dd HH:mm:ss" gives
// "2025-01-01 12:00:00". A time shows the millisecond that has begun: what
// is below it is cut, never rounded up into the next second.
std::string FormatDateTime(std::string_view pattern, TDateTime value);

// A calendar day as its zero-padded year, month and day joined by
// separator: '-' gives "2024-03-01", '/' gives "2024/03/01". Requires a
// valid day of years 1 to 9999.
std::string FormatDate(const std::chrono::year_month_day& date, char separator);

// "YYYY-MM-DD HH:NN:SS" of a value (the form of the main database's times
// and of the gateway's error status lines).
std::string DateTimeText(TDateTime value);

}  // namespace qgx
