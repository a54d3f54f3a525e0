// The connection text of ConnectDatabase: the user and password that a
// "SQL" text names, and the ODBC connection string made of it.
#include <gtest/gtest.h>

#include "addressparser/FixtureParser.h"
#include "addressparser/db/OdbcConnectionText.h"

namespace qgx::addressparser {
namespace {

// One row of the table: the connection text handed to ReadCredentials and the user and password it
// must yield, where an empty expected value means that name was not found.
struct CredentialCase {
  const char* name;
  std::u16string_view text;
  std::u16string_view user, password;
};

class ReadCredentialsTest : public ::testing::TestWithParam<CredentialCase> {};

// Both sides are compared as UTF-8 text.
TEST_P(ReadCredentialsTest, FindsUserAndPassword) {
  const CredentialCase& c = GetParam();
  const OdbcCredentials credentials = ReadCredentials(c.text);
  EXPECT_EQ(Utf8(credentials.user), Utf8(c.user));
  EXPECT_EQ(Utf8(credentials.password), Utf8(c.password));
}

// Read together, the cases require the following. Names match regardless of case. Parts are split
// on ';' or a line feed. A part counts only when it begins exactly with the name, so a leading
// blank hides it. The value is everything after the first '=', blanks included. A later part
// replaces an earlier one. Only "User ID" and "Pwd" are recognised.
const CredentialCase kCredentialCases[] = {
    {"Both", u"Provider=SQLOLEDB;Data Source=srv;User ID=sa;Pwd=secret", u"sa", u"secret"},
    {"NameInLowerCase", u"user id=sa;pwd=secret", u"sa", u"secret"},
    {"BlankBeforeTheNameIsAnotherName", u"Data Source=srv; User ID=sa; Pwd=secret", u"", u""},
    {"ValueRunsToTheEndOfItsPart", u"User ID=a=b;Pwd==x=", u"a=b", u"=x="},
    {"LineFeedsSplitToo", u"Data Source=srv\nUser ID=sa\nPwd=secret\n", u"sa", u"secret"},
    {"BlankAfterTheValueStays", u"User ID=sa ;Pwd= secret", u"sa ", u" secret"},
    {"PartWithoutEquals", u"User ID;Pwd", u"", u""},
    {"LaterPartWins", u"User ID=a;User ID=b", u"b", u""},
    {"MoreThanSixParts", u"a=1;b=2;c=3;d=4;e=5;f=6;User ID=sa;Pwd=secret", u"sa", u"secret"},
    {"PasswordIsNotPwdAlone", u"Password=secret;PwdX=1", u"", u""},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadCredentialsTest, ::testing::ValuesIn(kCredentialCases), CaseName());

// UID and PWD are appended in braces even when the text already names them. An empty user adds no
// UID. A ';' is added only when the text does not already end in one. A '}' inside a value is
// doubled, so "a}b;Driver={y}" stays a single PWD value.
TEST(OdbcConnectionStringTest, AppendsUserAndPasswordInBraces) {
  EXPECT_EQ(Utf8(OdbcConnectionString(u"Driver=x;User ID=sa;Pwd=p", {u"sa", u"p"})),
            "Driver=x;User ID=sa;Pwd=p;UID={sa};PWD={p}");
  // Nothing in a value can end its attribute or add one.
  EXPECT_EQ(Utf8(OdbcConnectionString(u"Driver=x;", {u"", u"a}b;Driver={y}"})), "Driver=x;PWD={a}}b;Driver={y}}}");
  EXPECT_EQ(Utf8(OdbcConnectionString(u"Driver=x", {})), "Driver=x");
}

}  // namespace
}  // namespace qgx::addressparser
