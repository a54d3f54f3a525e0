// OdbcConnectionText: how the connection text that ConnectDatabase receives
// becomes the connection string of the ODBC driver.
//
// A "SQL" connection text names its user and password in parts of its own
// ("User ID=sa;Pwd=..."), which the connection is opened with in addition to
// the whole text. ODBC takes them as UID and PWD attributes, appended to the
// text. The result holds the password: it is never logged or shown.
#pragma once

#include <string>
#include <string_view>

namespace qgx::addressparser {

struct OdbcCredentials {
  std::u16string user;
  std::u16string password;
};

// The user and password of a "SQL" connection text. The text splits at ";"
// and line feeds into parts, each part at its first "=" into name and value
// (the value runs to the end of the part); the name "User ID" gives the
// user, "Pwd" the password, letter case ignored but blanks kept (" User ID"
// is another name). A later part overrides an earlier one.
OdbcCredentials ReadCredentials(std::u16string_view connectionText);

// connectionText followed by ";UID={user}" when there is a user and
// ";PWD={password}" when there is a password; a value is enclosed in braces
// (a "}" in it doubled) so that nothing in it can end the attribute.
std::u16string OdbcConnectionString(std::u16string_view connectionText, const OdbcCredentials& credentials);

}  // namespace qgx::addressparser
