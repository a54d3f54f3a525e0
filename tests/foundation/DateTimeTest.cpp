#include "foundation/DateTime.h"

#include <gtest/gtest.h>

namespace qgx {
namespace {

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

}  // namespace
}  // namespace qgx
