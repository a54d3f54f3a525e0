// What the exports make of a record: the segment outputs, the routing-code
// texts and the cut of library-owned buffers.
#include <gtest/gtest.h>

#include <string>

#include "addressparser/exports/RoutingText.h"
#include "addressparser/exports/SegmentInfo.h"
#include "addressparser/parse/LibraryBuffers.h"
#include "platform/CodePage.h"

namespace qgx::addressparser {
namespace {

TEST(RoutingTextTest, PlusAndDashForms) {
  struct Case {
    const char* base;
    const char* code;
    const char* plus;
    const char* dash;
  };
  // Each row is one rule: the plus form is "+", base and code whenever there is a code; the dash
  // form splits a five-digit code three and two, keeps three digits whole, and is empty for four
  // digits or no code.
  const Case cases[] = {
      {"A01", "10048", "+A0110048", "A01-100-48"},
      {"A01", "100", "+A01100", "A01-100"},
      {"", "10048", "+10048", "-100-48"},
      {"", "100", "+100", "-100"},
      {"A01", "1004", "+A011004", ""},
      {"A01", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BasePostCodeText(c.base, c.code), c.plus) << c.code;
    EXPECT_EQ(DashPostCodeText(c.base, c.code), c.dash) << c.code;
  }
}

TEST(SegmentInfoTest, LaneAndAlleyNameElseNumberAndEmptyReserve) {
  ParseResult r;
  ResetParseResult(r);
  SetField(r.LaneNumber, u"12");
  SetField(r.AlleyNumber, u"3");
  // The alley has both a number and a name, and segment 9 must show the name.
  SetField(r.AlleyName, u"福德弄");
  // Reserved1 is filled so that the empty segment 14 cannot come from an unset field.
  SetField(r.Reserved1, u"x");
  SetField(r.ErrorCode, u"A");
  const auto segments = SegmentInfo(r);
  EXPECT_EQ(segments[8].text, u"12");
  EXPECT_EQ(segments[9].text, u"福德弄");
  EXPECT_EQ(segments[14].text, u"");
  EXPECT_EQ(segments[15].text, u"A");
  EXPECT_EQ(segments[15].width, 128u);
  EXPECT_EQ(segments[0].width, 32u);
}

TEST(LibraryBuffersTest, CutsNeverSplitADoubleByteCharacter) {
  const std::string ansi = platform::Utf8ToAnsi("臺北市");  // six bytes
  ASSERT_EQ(ansi.size(), 6u);
  // Each character takes two bytes, so a limit of 5 would end inside the third one and the cut
  // falls back to 4; after the leading "a", a limit of 6 cuts at 5.
  EXPECT_EQ(AnsiPrefixLength(ansi, 5), 4u);
  EXPECT_EQ(AnsiPrefixLength("a" + ansi, 6), 5u);
  EXPECT_EQ(AnsiPrefixLength(ansi, 100), 6u);

  char buffer[8];
  // The '#' bytes show any byte that the store leaves untouched.
  std::fill(std::begin(buffer), std::end(buffer), '#');
  // One byte, six bytes and the terminator fill all eight bytes exactly, so nothing is cut.
  StoreText(buffer, "a" + ansi);
  EXPECT_EQ(std::string(buffer), "a" + ansi.substr(0, 6));
  StoreText(buffer, "x");
  EXPECT_EQ(buffer[1], '\0');
  EXPECT_EQ(buffer[7], '\0');
}

}  // namespace
}  // namespace qgx::addressparser
