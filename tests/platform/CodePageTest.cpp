#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace qgx::platform {
namespace {

struct RoundTrip {
  const char* utf8;
  const char* cp950;  // expected bytes
};

TEST(CodePage, TraditionalChineseRoundTripsThroughCp950AndUtf16) {
  const RoundTrip cases[] = {
      {"", ""},
      {"abc 123", "abc 123"},
      {"臺北市", "\xbb\x4f\xa5\x5f\xa5\xab"},
      {"台灣", "\xa5\x78\xc6\x57"},
      {"中正路一段12號5樓之2", nullptr},
      {"新北市板橋區", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    const std::u16string wide = Utf8ToUtf16(c.utf8);
    EXPECT_EQ(Utf16ToUtf8(wide), c.utf8);
    const std::string ansi = Utf16ToAnsi(wide);
    if (c.cp950 != nullptr) {
      EXPECT_EQ(ansi, c.cp950);
    }
    EXPECT_EQ(AnsiToUtf16(ansi), wide);
    EXPECT_EQ(AnsiToUtf8(ansi), c.utf8);
    EXPECT_EQ(Utf8ToAnsi(c.utf8), ansi);
  }
}

TEST(CodePage, UnmappableAndInvalidInputBecomesQuestionMarks) {
  // Hiragana and an emoji have no CP950 form: one "?" each.
  EXPECT_EQ(Utf8ToAnsi("a\xe3\x81\x82" "b\xf0\x9f\x98\x80" "c"), "a?b?c");
  // A lone surrogate in UTF-16.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(u"x") + char16_t(0xD800) + u"y"), "x?y");
  // Broken UTF-8: a lead byte without continuation, a stray continuation byte.
  EXPECT_EQ(Utf8ToUtf16("a\xe4" "b\x80"), u"a?b?");
  // A Big5 lead byte at the very end, and an invalid pair.
  EXPECT_EQ(AnsiToUtf16("ab\xa4"), u"ab?");
  EXPECT_EQ(AnsiToUtf16("\xff\xff" "z"), u"??z");  // 0xFF is never a lead byte
  EXPECT_EQ(AnsiToUtf16("\xa4\x01" "z"), u"?z");    // a lead byte with an invalid trail
}

TEST(CodePage, SupplementaryCharactersSurviveUtf8AndUtf16) {
  const std::string emoji = "\xf0\x9f\x98\x80";
  const std::u16string wide = Utf8ToUtf16(emoji);
  ASSERT_EQ(wide.size(), 2u);
  EXPECT_EQ(Utf16ToUtf8(wide), emoji);
  EXPECT_EQ(Utf16Length(u"臺北"), 2u);
  EXPECT_EQ(Utf16Length(nullptr), 0u);
}

}  // namespace
}  // namespace qgx::platform
