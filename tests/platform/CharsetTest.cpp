/*
 * Checks ConvertCharset between iconv encoding names. Text round-trips between UTF-8 and CP950. A
 * character without a target form, invalid input or a cut-off multibyte sequence each becomes one
 * "?". An unknown name throws std::runtime_error, naming both sides in call order.
 */
#include "platform/Charset.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qgx::platform {
namespace {

TEST(Charset, ConvertsBetweenCodePagesAndMarksWhatCannotBeConverted) {
  const std::string big5 = ConvertCharset("臺北 abc", "UTF-8", "CP950");
  EXPECT_EQ(big5, "\xbb\x4f\xa5\x5f abc");
  EXPECT_EQ(ConvertCharset(big5, "CP950", "UTF-8"), "臺北 abc");
  // The literal is split because a hex escape would swallow the following "b" as a further digit.
  EXPECT_EQ(ConvertCharset("a\xe3\x81\x82"
                           "b",
                           "UTF-8", "CP950"),
            "a?b");  // hiragana: no Big5 form
  EXPECT_EQ(ConvertCharset("a\xff"
                           "b",
                           "UTF-8", "ISO-8859-1"),
            "a?b");                                            // not UTF-8
  EXPECT_EQ(ConvertCharset("x\xbb", "CP950", "UTF-8"), "x?");  // cut off
  EXPECT_EQ(ConvertCharset("caf\xe9", "ISO-8859-1", "UTF-8"), "café");
  EXPECT_THROW(ConvertCharset("x", "UTF-8", "NO-SUCH-CHARSET"), std::runtime_error);
}

TEST(Charset, AnUnknownNameIsNamedWithTheDirection) {
  try {
    ConvertCharset("x", "UTF-8", "NO-SUCH-CHARSET");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "iconv_open failed for UTF-8 -> NO-SUCH-CHARSET");
  }
}

}  // namespace
}  // namespace qgx::platform
