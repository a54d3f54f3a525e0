/*
 * Pins the number-text conversions. The whole-number readers accept leading blanks and one sign
 * but refuse trailing text and values outside the type. FloatToStr writes 15 significant digits
 * and switches to exponent form at the extremes, and TryStrToFloat reads that form back. ReadInt64
 * is the strict reader, which refuses any blank.
 */
#include "foundation/base/NumberText.h"

#include <gtest/gtest.h>

namespace qgx {
namespace {

TEST(NumberText, WholeNumbers) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  };
  // clang-format off
  const Case cases[] = {
      {"5", 5},           {" 5", 5},         {"-5", -5},   {"+5", 5},           {"05", 5},
      {"5 ", std::nullopt}, {"12abc", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt},
      {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}, {"2147483648", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // 2147483648 is one past INT32_MAX; it and the 20-digit text must give nullopt, not a wrapped
    // value.
    EXPECT_EQ(TryStrToInt(c.text), c.value);
  }
  EXPECT_EQ(IntToStr(-42), "-42");

  // A leading blank, a plus sign and leading zeros together still read as 1.
  EXPECT_EQ(TryStrToInt64(" +00000001"), 1);
  EXPECT_EQ(TryStrToInt64("99999999999"), 99999999999LL);
  EXPECT_EQ(TryStrToInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(TryStrToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(TryStrToInt64("9223372036854775808"), std::nullopt);
  EXPECT_EQ(TryStrToInt64("1 "), std::nullopt);
}

TEST(NumberText, FloatsInTheGeneralFormWith15Digits) {
  struct Case {
    double value;
    const char* text;
  };
  // clang-format off
  const Case cases[] = {
      {0, "0"},           {0.5, "0.5"},       {-2, "-2"},          {123.456, "123.456"},
      {0.1, "0.1"},       {1.0 / 3, "0.333333333333333"},          {1e20, "1E20"},
      {1.5e-7, "1.5E-7"}, {0.00001, "0.00001"}, {1e15, "1E15"},    {123456789012345.0, "123456789012345"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FloatToStr(c.value), c.text);
    // Each written text is read back and compared with std::stod of the same output, so the two
    // parsers must agree on everything FloatToStr writes.
    EXPECT_DOUBLE_EQ(TryStrToFloat(c.text).value(), std::stod(FloatToStr(c.value)));
  }
  // Blanks on both sides are accepted here, unlike the whole-number readers, which refuse "5 " and
  // "1 ".
  EXPECT_EQ(TryStrToFloat(" 2E3 "), 2000.0);
  EXPECT_EQ(TryStrToFloat("-.5"), -0.5);
  // inf, nan and hexadecimal are refused even though std::strtod accepts them.
  for (const char* bad : {"", "abc", "1.2.3", "inf", "nan", "0x10", "1,5"}) {
    EXPECT_FALSE(TryStrToFloat(bad).has_value()) << bad;
  }
}

// The strict reading of the database's number texts: no blanks, one sign.
TEST(NumberText, ReadInt64) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  const Case cases[] = {
      {"0", 0},
      {"+7", 7},
      {"-7", -7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++7", std::nullopt},
      {" 7", std::nullopt},
      {"7 ", std::nullopt},
      {"7a", std::nullopt},
  };
  // A blank on either side, a doubled sign or a lone sign gives nullopt here, although
  // TryStrToInt64 accepts a leading blank.
  for (const Case& c : cases) EXPECT_EQ(ReadInt64(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace qgx
