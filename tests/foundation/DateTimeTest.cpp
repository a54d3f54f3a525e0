/*
 * Checks date text formatting: zero-padded date parts joined by a given separator, and date-time
 * text that cuts fractions of a second instead of rounding them.
 */
#include "foundation/base/DateTime.h"

#include <gtest/gtest.h>

namespace qgx {
namespace {

TEST(FormatDate, PadsEachPartAndJoinsThemBySeparator) {
  using namespace std::chrono;
  EXPECT_EQ(FormatDate(2024y / March / 1d, '-'), "2024-03-01");
  EXPECT_EQ(FormatDate(2024y / December / 31d, '/'), "2024/12/31");
  // A three-digit year is padded to four digits.
  EXPECT_EQ(FormatDate(year(987) / 1 / 2, '-'), "0987-01-02");
}

TEST(DateTimeText, WholeSecondsOfTheDayCount) {
  struct Case {
    TDateTime value;
    const char* text;
  };
  const Case cases[] = {
      {EncodeDate(2024, 1, 5) + EncodeTime(8, 30, 5, 0), "2024-01-05 08:30:05"},
      {EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 59, 400), "2024-02-29 23:59:59"},  // milliseconds cut
      {EncodeDate(1999, 12, 31), "1999-12-31 00:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(DateTimeText(c.value), c.text);
}

TEST(DateTimeText, AFractionOfASecondNeverShowsTheNextSecond) {
  const TDateTime lastSecondOfTheYear = EncodeDate(2024, 12, 31) + EncodeTime(23, 59, 59, 0);
  // 0.9996 of a second added to the year's last second is 999.6 ms. Cutting it keeps 23:59:59 and
  // shows zzz as 999, where rounding would have given the first second of the next year.
  EXPECT_EQ(DateTimeText(lastSecondOfTheYear + 0.9996 / 86400), "2024-12-31 23:59:59");
  EXPECT_EQ(FormatDateTime("yyyyMMdd-HHmmss.zzz", lastSecondOfTheYear + 0.9996 / 86400), "20241231-235959.999");
  EXPECT_EQ(FormatDateTime("HH:mm:ss.zzz", EncodeDate(2024, 1, 5) + EncodeTime(8, 30, 5, 7)), "08:30:05.007");
}

}  // namespace
}  // namespace qgx
