/*
 * Tests the text conversions of settings values: boolean words, times, date-times, dates and the
 * encoding-name table. Time results depend on the local offset, so the time tests pin TZ through
 * ScopedEnv, using Taipei in the fixture and UTC in one test. At builds one date-time from date
 * and time parts. ExpectSameInstant compares two values within half a millisecond.
 */
#include "foundation/settings/XmlIniText.h"

#include <gtest/gtest.h>

#include "support/ScopedEnv.h"

namespace qgx {
namespace {

// Taipei time, UTC+08:00 all year (a POSIX zone text needs no zone files).
class XmlIniTextAtTaipei : public ::testing::Test {
 protected:
  // In POSIX form the sign is reversed: -8 means eight hours ahead of UTC.
  test::ScopedEnv tz_{"TZ", std::string("CST-8")};
};

// The sum works because a TDateTime is a day count whose fraction is the time of day, so the date
// and time parts simply add.
TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms) {
  return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

// A day has 86,400,000 ms, so 0.5/86400000 is half a millisecond as a fraction of a day; this
// absorbs floating rounding of the sums.
void ExpectSameInstant(TDateTime actual, TDateTime expected) { EXPECT_NEAR(actual, expected, 0.5 / 86400000.0); }

TEST(XmlIniText, BooleanWords) {
  struct Case {
    const char* text;
    bool value;
  };
  // Parsing trims blanks and ignores letter case, but the whole word must match: "yess" is false.
  // Only "1" is a true digit, so "2" is false, and empty text is false.
  const Case cases[] = {
      {"true", true},  {" yes ", true}, {"TRUE", true},  {"Y", true},      {"ok", true},     {"1", true},
      {"是", true},    {"對", true},    {"正確", true},  {"false", false}, {"2", false},     {"不", false},
      {"錯誤", false}, {"", false},     {"yess", false}, {"0", false},     {"maybe", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(XmlStrToBool(c.text), c.value);
  }
  EXPECT_EQ(XmlBoolToStr(true), "true");
  EXPECT_EQ(XmlBoolToStr(false), "false");
  EXPECT_TRUE(IsXmlFalseWord("CANCEL"));
  EXPECT_FALSE(IsXmlTrueWord(" yes"));  // the word lists themselves do not trim
}

TEST_F(XmlIniTextAtTaipei, TimesCarryTheLocalOffsetAndReadBackInLocalTime) {
  // The bias is in minutes, UTC minus local: 8 × 60 = 480, and it is negative because local time
  // is ahead.
  EXPECT_EQ(LocalTimeBias(), -480);
  EXPECT_EQ(XmlTimeToStr(EncodeTime(13, 5, 9, 7)), "13:05:09.007+08:00");
  // 05:05:09 UTC plus eight hours reads back as 13:05:09 local.
  ExpectSameInstant(XmlStrToTime("05:05:09Z"), EncodeTime(13, 5, 9, 0));
  ExpectSameInstant(XmlStrToTime("13:05:09.007+08:00"), EncodeTime(13, 5, 9, 7));
  // A dot also separates hours from minutes.
  ExpectSameInstant(XmlStrToTime("8.30"), EncodeTime(8, 30, 0, 0));
  // 12:30:45.123 UTC plus eight hours gives 20:30:45.123 local.
  ExpectSameInstant(XmlStrToTime("12:30:45.123Z"), EncodeTime(20, 30, 45, 123));
  ExpectSameInstant(XmlStrToTime("12:30:45.5"), EncodeTime(12, 30, 45, 5));  // ".5" is 5 ms
  // The date part is dropped and only the time of day is kept.
  ExpectSameInstant(XmlStrToTime("2024-01-05T01:02:03"), EncodeTime(1, 2, 3, 0));
  // An out-of-range hour gives 0, unreadable text gives midnight, and a zero time is written as
  // empty text.
  EXPECT_EQ(XmlStrToTime("25:00:00"), 0);
  EXPECT_EQ(XmlStrToTime("soon"), EncodeTime(0, 0, 0, 0));
  EXPECT_EQ(XmlTimeToStr(0), "");
}

TEST_F(XmlIniTextAtTaipei, DateTimesAndDates) {
  const TDateTime v = At(2024, 1, 5, 13, 5, 9, 7);
  EXPECT_EQ(XmlDateTimeToStr(v), "2024-01-05T13:05:09.007+08:00");
  // A blank is accepted in place of the T. The Z form, 05:05:09 UTC, is the same instant as
  // 13:05:09 at +08:00.
  ExpectSameInstant(XmlStrToDateTime("2024-01-05 13:05:09.007+08:00"), v);
  ExpectSameInstant(XmlStrToDateTime("2024-01-05T05:05:09.007Z"), v);
  // A value with no time fraction is written as a date only, and one with no date part is written
  // as a time only.
  EXPECT_EQ(XmlDateTimeToStr(EncodeDate(2024, 1, 5)), "2024-01-05");
  EXPECT_EQ(XmlDateTimeToStr(EncodeTime(6, 0, 0, 0)), "06:00:00.000+08:00");
  EXPECT_EQ(XmlDateTimeToStr(0), "");
  // Slash and dot separators, missing leading zeros and surrounding blanks are all accepted. An
  // impossible day such as February 30 gives 0.
  EXPECT_EQ(XmlStrToDate("2024/1/5"), EncodeDate(2024, 1, 5));
  EXPECT_EQ(XmlStrToDate(" 2024.12.31 "), EncodeDate(2024, 12, 31));
  EXPECT_EQ(XmlStrToDate(""), 0);
  EXPECT_EQ(XmlStrToDate("soon"), 0);
  EXPECT_EQ(XmlStrToDate("2024-02-30"), 0);
  EXPECT_EQ(XmlStrToDateTime("2024-01-05"), EncodeDate(2024, 1, 5));
  // Year 1 is padded to four digits.
  EXPECT_EQ(XmlDateToStr(EncodeDate(1, 1, 1)), "0001-01-01");
}

TEST(XmlIniText, AtUtcTheOffsetIsWrittenWithAMinus) {
  test::ScopedEnv tz("TZ", std::string("UTC0"));
  EXPECT_EQ(LocalTimeBias(), 0);
  EXPECT_EQ(XmlTimeToStr(EncodeTime(1, 2, 3, 4)), "01:02:03.004-00:00");
  ExpectSameInstant(XmlStrToTime("01:02:03.004-00:00"), EncodeTime(1, 2, 3, 4));
}

TEST(XmlIniText, EncodingNames) {
  // The table is indexed by TXmlEncodingType. These are the texts written into the declaration's
  // encoding attribute, as the XML tests check.
  EXPECT_STREQ(XmlEncodingNames[xetUTF_16], "UTF-16");
  EXPECT_STREQ(XmlEncodingNames[xetBIG5], "BIG5");
  EXPECT_STREQ(XmlEncodingNames[xetIS0_8859_1], "IS0-8859-1");
}

}  // namespace
}  // namespace qgx
