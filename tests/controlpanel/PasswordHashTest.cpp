#include "controlpanel/PasswordHash.h"

#include <gtest/gtest.h>

namespace qgx::controlpanel {
namespace {

TEST(PasswordHashTest, HashMatchesTheTrimmedLowerCaseTextOnly) {
  const std::string stored = HashPassword(" Secret9 ");
  EXPECT_TRUE(IsPasswordHash(stored));
  EXPECT_EQ(stored.find("secret"), std::string::npos);
  for (const char* typed : {"secret9", "SECRET9", "  sEcReT9\t"}) EXPECT_TRUE(PasswordMatches(typed, stored)) << typed;
  for (const char* typed : {"secret", "secret99", "", "se cret9"}) EXPECT_FALSE(PasswordMatches(typed, stored)) << typed;
  EXPECT_NE(HashPassword("secret9"), HashPassword("secret9")) << "every hash has a salt of its own";
}

TEST(PasswordHashTest, PlainStoredValuesCompareIgnoringCaseAndBlanks) {
  EXPECT_FALSE(IsPasswordHash("vxq"));
  EXPECT_TRUE(PasswordMatches(" VXQ ", "vxq"));
  EXPECT_TRUE(PasswordMatches("vxq", " VxQ"));
  EXPECT_FALSE(PasswordMatches("vx", "vxq"));
}

TEST(PasswordHashTest, DamagedHashesMatchNothing) {
  const std::string good = HashPassword("abc");
  for (const std::string& bad : {std::string("pbkdf2-sha256$"), std::string("pbkdf2-sha256$0$00$00"),
                                 std::string("pbkdf2-sha256$10$zz$00"), good.substr(0, good.size() - 1),
                                 good.substr(0, good.rfind('$'))}) {
    EXPECT_FALSE(IsPasswordHash(bad)) << bad;
    EXPECT_FALSE(PasswordMatches("abc", bad)) << bad;
    EXPECT_FALSE(PasswordMatches(bad, bad)) << bad;
  }
}

TEST(PasswordHashTest, HashNamingFarMoreIterationsThanOursMatchesNothing) {
  // A planted count would make every login derive for hours.
  const std::string good = HashPassword("abc");
  const std::string tail = good.substr(good.find('$', std::string("pbkdf2-sha256$").size()));
  EXPECT_TRUE(IsPasswordHash("pbkdf2-sha256$2000000" + tail)) << "ten times ours is still taken";
  for (const char* count : {"2000001", "2147483647"}) {
    const std::string planted = "pbkdf2-sha256$" + std::string(count) + tail;
    ASSERT_FALSE(IsPasswordHash(planted)) << count;
    EXPECT_FALSE(PasswordMatches("abc", planted)) << count;
  }
}

}  // namespace
}  // namespace qgx::controlpanel
