/*
 * Checks the password helpers: HashPassword yields a salted digest string that IsPasswordHash
 * recognises, and PasswordMatches compares typed text with either such a hash or a stored plain
 * value, trimming blanks and ignoring case. Hashes that are malformed, have resized fields or name
 * too many iterations are refused by both checks, and a blank stored value matches nothing.
 */
#include "controlpanel/PasswordHash.h"

#include <gtest/gtest.h>

namespace qgx::controlpanel {
namespace {

TEST(PasswordHashTest, HashMatchesTheTrimmedLowerCaseTextOnly) {
  const std::string stored = HashPassword(" Secret9 ");
  EXPECT_TRUE(IsPasswordHash(stored));
  // The lower-cased text must not appear in the stored form, so the hash holds no plain copy of
  // the password.
  EXPECT_EQ(stored.find("secret"), std::string::npos);
  for (const char* typed : {"secret9", "SECRET9", "  sEcReT9\t"}) EXPECT_TRUE(PasswordMatches(typed, stored)) << typed;
  for (const char* typed : {"secret", "secret99", "", "se cret9"})
    EXPECT_FALSE(PasswordMatches(typed, stored)) << typed;
  EXPECT_NE(HashPassword("secret9"), HashPassword("secret9")) << "every hash has a salt of its own";
}

TEST(PasswordHashTest, PlainStoredValuesCompareIgnoringCaseAndBlanks) {
  EXPECT_FALSE(IsPasswordHash("vxq"));
  EXPECT_TRUE(PasswordMatches(" VXQ ", "vxq"));
  EXPECT_TRUE(PasswordMatches("vxq", " VxQ"));
  EXPECT_FALSE(PasswordMatches("vx", "vxq"));
}

TEST(PasswordHashTest, NoStoredPasswordMatchesNothingNotEvenAnEmptyOne) {
  for (const char* stored : {"", "  ", "\t"})
    for (const char* typed : {"", " ", "vxq"}) EXPECT_FALSE(PasswordMatches(typed, stored)) << "[" << stored << "]";
}

TEST(PasswordHashTest, OnlyTheSaltAndDigestSizesWeWriteAreTaken) {
  // "pbkdf2-sha256$<iterations>$<32 hex digits of salt>$<64 of digest>"; a
  // longer digest would make every check derive as much longer.
  const std::string good = HashPassword("abc");
  // d1 is the separator after the iteration count, found by searching from just past the fixed
  // prefix; d2 is the last separator, just before the digest.
  const auto d1 = good.find('$', std::string("pbkdf2-sha256$").size());
  const auto d2 = good.rfind('$');
  const std::string head = good.substr(0, d1 + 1), salt = good.substr(d1 + 1, d2 - d1 - 1),
                    digest = good.substr(d2 + 1);
  ASSERT_EQ(salt.size(), 32u);
  ASSERT_EQ(digest.size(), 64u);
  // Each variant changes one field length only: half the salt, two extra salt digits, half the
  // digest, a doubled digest, and a 3200-digit digest.
  for (const std::string& bad : {head + salt.substr(0, 16) + "$" + digest, head + salt + "00$" + digest,
                                 head + salt + "$" + digest.substr(0, 32), head + salt + "$" + digest + digest,
                                 head + salt + "$" + std::string(3200, '0')}) {
    EXPECT_FALSE(IsPasswordHash(bad)) << bad;
    EXPECT_FALSE(PasswordMatches("abc", bad)) << bad;
  }
  EXPECT_TRUE(IsPasswordHash(head + salt + "$" + digest));
}

TEST(PasswordHashTest, DamagedHashesMatchNothing) {
  const std::string good = HashPassword("abc");
  for (const std::string& bad :
       {std::string("pbkdf2-sha256$"), std::string("pbkdf2-sha256$0$00$00"), std::string("pbkdf2-sha256$10$zz$00"),
        good.substr(0, good.size() - 1), good.substr(0, good.rfind('$'))}) {
    EXPECT_FALSE(IsPasswordHash(bad)) << bad;
    EXPECT_FALSE(PasswordMatches("abc", bad)) << bad;
    EXPECT_FALSE(PasswordMatches(bad, bad)) << bad;
  }
}

TEST(PasswordHashTest, HashNamingFarMoreIterationsThanOursMatchesNothing) {
  // A planted count would make every login derive for hours.
  const std::string good = HashPassword("abc");
  const std::string tail = good.substr(good.find('$', std::string("pbkdf2-sha256$").size()));
  // tail starts at the separator after the count, so only the count is swapped; the accepted limit
  // lies between 2000000 and 2000001.
  EXPECT_TRUE(IsPasswordHash("pbkdf2-sha256$2000000" + tail)) << "ten times ours is still taken";
  for (const char* count : {"2000001", "2147483647"}) {
    const std::string planted = "pbkdf2-sha256$" + std::string(count) + tail;
    ASSERT_FALSE(IsPasswordHash(planted)) << count;
    EXPECT_FALSE(PasswordMatches("abc", planted)) << count;
  }
}

}  // namespace
}  // namespace qgx::controlpanel
