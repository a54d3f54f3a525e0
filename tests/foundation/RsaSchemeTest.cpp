#include "foundation/crypto/RsaScheme.h"

#include <gtest/gtest.h>

#include "foundation/base/Exception.h"

namespace qgx {
namespace {

// A toy key (n = 61 * 53) whose results are easy to check by hand.
const char* kToyPublic = "AREAAAABoQwAAA==";   // (17, 3233)
const char* kToyPrivate = "AcEKAAABoQwAAA==";  // (2753, 3233)

TEST(RsaScheme, KeyTextsHoldTwoNumbersIn31BitWords) {
  const std::string e("\x01\x00\x01", 3);      // 65537: one word
  const std::string n("\x80\x00\x00\x05", 4);  // 2^31 + 5: words 5 and 1
  EXPECT_EQ(RSAKeyToText(e, n), "AQEAAQACBQAAAAEAAAA=");
  std::string a;
  std::string b;
  RSAKeyFromText("AQEAAQAC\r\nBQAAAAEA\r\nAAA=", a, b);  // line breaks are ignored
  EXPECT_EQ(a, e);
  EXPECT_EQ(b, n);
  EXPECT_THROW(RSAKeyFromText("AQ==", a, b), Exception);  // one word promised, none there
}

TEST(RsaScheme, BlockSchemeMatchesItsDefinition) {
  // "A" = 01000001: "111" + its bits is one 11-bit block m = 1857;
  // 1857^17 mod 3233 = 3, written in 12 digits, leading zeros dropped: 0x03.
  struct Case {
    std::string text;
    std::string cipher;
  };
  const Case cases[] = {
      {"A", "\x03"},
      {"Hi!", "\x07\x78\x95\xa0\x31"},
      {"!|!|", "\x4b\xb5\x8c\xb4\xa0\xaa"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RSAEncryptText(c.text, kToyPublic), c.cipher) << c.text;
    EXPECT_EQ(RSADecryptText(c.cipher, kToyPrivate), c.text) << c.text;
  }
}

TEST(RsaScheme, SignaturesAreTheMessageNumberToThePrivateExponent) {
  EXPECT_EQ(RSASignText("hello", kToyPrivate), "\x08\x48");  // ("hello" mod 3233)^2753 mod 3233 = 2120
  EXPECT_TRUE(RSAVerifyText("hello", "\x08\x48", kToyPublic));
  EXPECT_FALSE(RSAVerifyText("hellp", "\x08\x48", kToyPublic));
}

TEST(RsaScheme, GeneratedKeysWrapSessionTextsAndSign) {
  std::string pub;
  std::string priv;
  RSAGenerateKeyPair(pub, priv);
  std::string e, n, d, n2;
  RSAKeyFromText(pub, e, n);
  RSAKeyFromText(priv, d, n2);
  EXPECT_EQ(n, n2);
  EXPECT_GE(n.size() * 8, 330u);
  for (std::size_t size : {32u, 48u}) {
    const std::string session = RandomPrintable(size);
    EXPECT_EQ(RSADecryptText(RSAEncryptText(session, pub), priv), session);
  }
  const std::string text(7000, 'Q');  // longer than the modulus, as signed XML texts are
  const std::string signature = RSASignText(text, priv);
  EXPECT_TRUE(RSAVerifyText(text, signature, pub));
  EXPECT_FALSE(RSAVerifyText(text + "Q", signature, pub));
}

// phi = 2·3·5·7·11·13·17·19: 3, 5, ..., 21 each share a factor with it, so
// ten changes by 2 lead from 3 to 23, the first coprime exponent; a fresh
// draw may only come after them.
TEST(RsaScheme, TheExponentIsRaisedTenTimesBeforeItIsDrawnAfresh) {
  int draws = 0;
  const auto fresh = [&] { return std::string(++draws == 1 ? "4" : "29"); };
  EXPECT_EQ(RSACoprimeExponent("9699690", "3", fresh), "23");
  EXPECT_EQ(draws, 0);
  // With 23 in phi as well the eleventh change is a fresh draw, and so is
  // every change after it.
  draws = 0;
  EXPECT_EQ(RSACoprimeExponent("223092870", "3", fresh), "29");
  EXPECT_EQ(draws, 2);
}

TEST(RsaScheme, RandomCharactersAreInRangeWithoutEqualNeighbours) {
  const std::string printable = RandomPrintable(2000);
  const std::string digits = RandomDigits(2000);
  ASSERT_EQ(printable.size(), 2000u);
  for (std::size_t i = 0; i < printable.size(); ++i) {
    EXPECT_GE(printable[i], '!');
    EXPECT_LE(printable[i], '|');
    EXPECT_GE(digits[i], '0');
    EXPECT_LE(digits[i], '9');
    if (i > 0) {
      EXPECT_NE(printable[i], printable[i - 1]);
      EXPECT_NE(digits[i], digits[i - 1]);
    }
  }
}

}  // namespace
}  // namespace qgx
