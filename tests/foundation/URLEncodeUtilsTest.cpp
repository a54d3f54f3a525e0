#include "foundation/requests/URLEncodeUtils.h"

#include <gtest/gtest.h>

namespace qgx {
namespace {

TEST(UrlEncode, OnlyAsciiLettersAndDigitsStay) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"abcXYZ019", "abcXYZ019"},
      {"a b-c", "a%20b%2Dc"},
      {"中", "%E4%B8%AD"},
      {"臺北市 中正區-1", "%E8%87%BA%E5%8C%97%E5%B8%82%20%E4%B8%AD%E6%AD%A3%E5%8D%80%2D1"},
      {"_.~*+=&%", "%5F%2E%7E%2A%2B%3D%26%25"},
      {"\r\n", "%0D%0A"},
  };
  for (const auto& [text, encoded] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(UrlEncode(text), encoded);
    EXPECT_EQ(UrlDecode(encoded), text);
  }
}

TEST(UrlDecode, EscapesPlusAndBadSequences) {
  const std::pair<const char*, const char*> cases[] = {
      {"+", " "},       {"%41", "A"}, {"%e4%b8%ad", "中"},
      {"a%zzb", "ab"},                                       // two characters that are not hex vanish with the "%"
      {"a%4zb", "ab"},                                       // one bad character spoils the pair
      {"x%4", "x\x04"},                                      // one character left: that one counts
      {"x%", "x"},      {"x%g", "x"}, {"中%20文", "中 文"},  // text already in UTF-8 passes through
      {"%E4%B8", "?"},                                       // a cut UTF-8 sequence is no valid text
  };
  for (const auto& [encoded, text] : cases) {
    SCOPED_TRACE(encoded);
    EXPECT_EQ(UrlDecode(encoded), text);
  }
  EXPECT_EQ(UrlDecodeAnsi("%E4%B8"), "\xE4\xB8");
  EXPECT_EQ(UrlDecodeAnsi(std::string("%00", 3)), std::string(1, '\0'));
}

TEST(URLEncodeUtilsTest, MessageEncodingOfTheReply) {
  struct Case {
    const char* text;
    const char* encoded;
  };
  const Case cases[] = {
      {"a b", "a%20b"},
      {"*#%<>[]", "%2A%23%25%3C%3E%5B%5D"},
      {"中", "%E4%B8%AD"},
      {"ok-_.~!&=\"", "ok-_.~!&=\""},  // other ASCII stays
      {"\r\n\x01", "%0D%0A%01"},
      {"\x7f", "\x7f"},  // 127 and 128 are not above 128
      {"\xc2\x80", "\xc2\x80"},
      {"\xc2\x81", "%C2%81"},
      {"\xff", "%FF"},  // a byte that is no UTF-8 is encoded as it is
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeReplyMessage(c.text), c.encoded) << c.text;
}

}  // namespace
}  // namespace qgx
