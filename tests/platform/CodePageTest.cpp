#include "platform/CodePage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <string_view>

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
  EXPECT_EQ(Utf8ToAnsi("a\xe3\x81\x82"
                       "b\xf0\x9f\x98\x80"
                       "c"),
            "a?b?c");
  // A lone surrogate in UTF-16.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(u"x") + char16_t(0xD800) + u"y"), "x?y");
  // Broken UTF-8: a lead byte without continuation, a stray continuation byte.
  EXPECT_EQ(Utf8ToUtf16("a\xe4"
                        "b\x80"),
            u"a?b?");
  // A Big5 lead byte at the very end, and an invalid pair.
  EXPECT_EQ(AnsiToUtf16("ab\xa4"), u"ab?");
  EXPECT_EQ(AnsiToUtf16("\xff\xff"
                        "z"),
            u"??z");  // 0xFF is never a lead byte
  EXPECT_EQ(AnsiToUtf16("\xa4\x01"
                        "z"),
            u"?z");  // a lead byte with an invalid trail
}

TEST(CodePage, SupplementaryCharactersSurviveUtf8AndUtf16) {
  const std::string emoji = "\xf0\x9f\x98\x80";
  const std::u16string wide = Utf8ToUtf16(emoji);
  ASSERT_EQ(wide.size(), 2u);
  EXPECT_EQ(Utf16ToUtf8(wide), emoji);
  EXPECT_EQ(Utf16Length(u"臺北"), 2u);
  EXPECT_EQ(Utf16Length(nullptr), 0u);
}

// iconv's own answer for one character, as the conversions asked it before
// they kept tables: the character alone, "?" where iconv fails (or, towards
// CP950, substitutes a character of its own).
class IconvCharacter {
 public:
  IconvCharacter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~IconvCharacter() { iconv_close(cd_); }
  IconvCharacter(const IconvCharacter&) = delete;
  IconvCharacter& operator=(const IconvCharacter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The bytes iconv writes for in; failed: it wrote none, or stopped early.
  std::string Convert(std::string_view in, bool& failed) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string input(in);
    char* inp = input.data();
    std::size_t inleft = input.size();
    char buf[16];
    char* outp = buf;
    std::size_t outleft = sizeof buf;
    const std::size_t rc = iconv(cd_, &inp, &inleft, &outp, &outleft);
    failed = rc == static_cast<std::size_t>(-1) || inleft != 0 || outp == buf;
    substituted_ = rc != static_cast<std::size_t>(-1) && rc > 0;
    return std::string(buf, static_cast<std::size_t>(outp - buf));
  }
  bool substituted() const { return substituted_; }

 private:
  iconv_t cd_;
  bool substituted_ = false;
};

std::u16string FromUtf16Le(const std::string& bytes) {
  std::u16string out;
  for (std::size_t k = 0; k + 1 < bytes.size(); k += 2)
    out.push_back(
        static_cast<char16_t>(static_cast<unsigned char>(bytes[k]) | (static_cast<unsigned char>(bytes[k + 1]) << 8)));
  return out;
}

// Every high byte alone and every byte pair after a lead byte (the whole
// code page and all that is not in it), then every UTF-16 unit but the
// surrogates: the same text as iconv gives, character by character.
TEST(CodePage, EveryCharacterOfTheCodePageConvertsAsIconvConvertsIt) {
  IconvCharacter toUtf16("UTF-16LE", "CP950");
  IconvCharacter toAnsi("CP950", "UTF-16LE");
  ASSERT_TRUE(toUtf16.ok() && toAnsi.ok());
  int wrong = 0;
  const auto expectUtf16 = [&](const std::string& ansi) {
    bool failed = false;
    const std::u16string expected = [&] {
      const std::string bytes = toUtf16.Convert(ansi, failed);
      return failed ? std::u16string(u"?") : FromUtf16Le(bytes);
    }();
    // Between two ASCII letters, so that the character stands inside a text.
    if (AnsiToUtf16("a" + ansi + "z") != u"a" + expected + u"z" && ++wrong <= 5)
      ADD_FAILURE() << "CP950 " << std::hex << static_cast<unsigned>(static_cast<unsigned char>(ansi[0])) << " "
                    << (ansi.size() > 1 ? static_cast<unsigned>(static_cast<unsigned char>(ansi[1])) : 0u);
  };
  for (unsigned c = 0x80; c <= 0xFF; ++c) {
    if (c < 0x81 || c > 0xFE) expectUtf16(std::string(1, static_cast<char>(c)));
    // A lead byte as the last byte of a text stands alone.
    bool failed = false;
    const std::string alone = toUtf16.Convert(std::string(1, static_cast<char>(c)), failed);
    const std::u16string expected = failed ? std::u16string(u"?") : FromUtf16Le(alone);
    if (AnsiToUtf16("a" + std::string(1, static_cast<char>(c))) != u"a" + expected && ++wrong <= 5)
      ADD_FAILURE() << "CP950 " << std::hex << c << " at the end";
  }
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
    for (unsigned trail = 0; trail <= 0xFF; ++trail)
      expectUtf16(std::string{static_cast<char>(lead), static_cast<char>(trail)});
  for (unsigned u = 0x80; u <= 0xFFFF; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    const std::string le{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    bool failed = false;
    std::string expected = toAnsi.Convert(le, failed);
    if (failed || toAnsi.substituted()) expected = "?";
    if (Utf16ToAnsi(u"a" + std::u16string(1, static_cast<char16_t>(u)) + u"z") != "a" + expected + "z" && ++wrong <= 5)
      ADD_FAILURE() << "U+" << std::hex << u;
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace qgx::platform
