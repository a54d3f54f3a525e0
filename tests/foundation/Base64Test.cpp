/*
 * Checks the base64 encoder, which encodes input in blocks of 4096 bytes with each block padded on
 * its own. It also checks that the decoder skips characters outside the alphabet and drops
 * incomplete groups, and that random bytes survive a round trip.
 */
#include "foundation/crypto/Base64.h"

#include <gtest/gtest.h>

#include <random>

namespace qgx {
namespace {

// 4096 bytes are 1365 full groups and one byte left over, so the first block encodes to 1366
// groups of four, 5464 characters, ending in "=="; the 4097th byte becomes its own padded group.
TEST(Base64, EncodesInChunksOf4096BytesWithTheirOwnPadding) {
  EXPECT_EQ(Base64EncodeStream("abc"), "YWJj");
  EXPECT_EQ(Base64EncodeStream("ab"), "YWI=");
  EXPECT_EQ(Base64EncodeStream("a"), "YQ==");
  EXPECT_EQ(Base64EncodeStream(""), "");

  const std::string bytes(4097, 'x');
  const std::string text = Base64EncodeStream(bytes);
  ASSERT_EQ(text.size(), 5464u + 4u);
  EXPECT_EQ(text.substr(5462, 2), "==");  // the first block ends padded
  EXPECT_EQ(text.substr(5464), "eA==");
  EXPECT_EQ(Base64DecodeStream(text), bytes);
}

TEST(Base64, DecoderIsLenient) {
  EXPECT_EQ(Base64DecodeStream("YW Jj\r\n"), "abc");
  // Three characters make no full group, so nothing is decoded.
  EXPECT_EQ(Base64DecodeStream("YWJ"), "");
  EXPECT_EQ(Base64DecodeStream("YWJjZA"), "abc");  // an incomplete last group is dropped
  EXPECT_EQ(Base64DecodeStream("*Y*W*J*j*"), "abc");
  EXPECT_EQ(Base64Clean("a b\tc=\n+/-"), "abc=+/");
  EXPECT_EQ(Base64EncodedLength(4), 8u);
  // Seven characters hold one full group of four, which decodes to three bytes.
  EXPECT_EQ(Base64DecodedLength(7), 3u);
}

TEST(Base64, RoundTripsAnyBytesChunkedOrNot) {
  std::mt19937 rng(7);
  for (std::size_t size : {1u, 2u, 3u, 4095u, 4096u, 4097u, 8192u, 10001u}) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    EXPECT_EQ(Base64DecodeStream(Base64EncodeStream(bytes)), bytes) << size;
  }
}

}  // namespace
}  // namespace qgx
