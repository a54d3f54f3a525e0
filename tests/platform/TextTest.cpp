#include "platform/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qgx::platform {
namespace {

// Only ASCII letters change: the bytes of a UTF-8 or Big5 character never
// do, whatever the locale (Latin-1 locales would change 0xE9 and friends).
TEST(TextTest, LetterCaseIsAsciiOnly) {
  const std::string mixed = "aZ09_-\xC3\xA9\xA5\x41\xE4\xB8\xAD";
  EXPECT_EQ(UpperCase(mixed), "AZ09_-\xC3\xA9\xA5\x41\xE4\xB8\xAD");
  EXPECT_EQ(LowerCase(mixed), "az09_-\xC3\xA9\xA5\x61\xE4\xB8\xAD");
  EXPECT_TRUE(SameText("Query_Kemu5", "qUERY_kEMU5"));
  EXPECT_FALSE(SameText("\xC3\xA9", "\xC3\x89"));  // é and É differ: not ASCII
  EXPECT_FALSE(SameText("abc", "abcd"));
  EXPECT_TRUE(StartsWithText("Receiver_Name", "RECEIVER_"));
  EXPECT_FALSE(StartsWithText("Rec", "RECEIVER_"));
}

TEST(TextTest, TrimTakesEveryByteUpToTheBlank) {
  EXPECT_EQ(Trim(std::string("\0\t\r\n a b \x1F", 9)), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("\xE4\xB8\xAD "), "\xE4\xB8\xAD");  // bytes above 0x7F stay
}

TEST(TextTest, Utf8SequenceLengthByLeadByte) {
  struct Case {
    unsigned char lead;
    std::size_t length;
  };
  for (const Case& c : {Case{0x41, 1}, Case{0x80, 1}, Case{0xC1, 1}, Case{0xC2, 2}, Case{0xDF, 2}, Case{0xE0, 3},
                        Case{0xEF, 3}, Case{0xF0, 4}, Case{0xF4, 4}, Case{0xF5, 1}, Case{0xFF, 1}})
    EXPECT_EQ(Utf8SequenceLength(c.lead), c.length) << int(c.lead);
}

// Each sequence: the code points read and where each step ended.
TEST(TextTest, DecodeUtf8StepsByCodePointAndRefusesWhatIsNotStrict) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<long> points;
    std::vector<std::size_t> ends;
  };
  const Case cases[] = {
      {"ascii and CJK", "A\xE4\xB8\xAD", {0x41, 0x4E2D}, {1, 4}},
      {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}, {4}},
      {"overlong", "\xC0\x80", {-1}, {2}},
      {"overlong three", "\xE0\x80\x80", {-1}, {3}},
      {"surrogate", "\xED\xA0\x80", {-1}, {3}},
      {"past U+10FFFF", "\xF4\x90\x80\x80", {-1}, {4}},
      {"cut short by ASCII",
       "\xE4\xB8"
       "A",
       {-1, 0x41},
       {2, 3}},
      {"cut short at the end", "\xE4\xB8", {-1}, {2}},
      {"stray continuation",
       "\x80"
       "A",
       {-1, 0x41},
       {1, 2}},
  };
  for (const Case& c : cases) {
    std::vector<long> points;
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < c.text.size();) {
      points.push_back(DecodeUtf8(c.text, i));
      ends.push_back(i);
    }
    EXPECT_EQ(points, c.points) << c.name;
    EXPECT_EQ(ends, c.ends) << c.name;
  }
}

}  // namespace
}  // namespace qgx::platform
