/*
 * Pulls the user and password out of a connection text and appends them to that text as ODBC
 * attributes. ReadCredentials walks the parts once, and a later match replaces an earlier one.
 * OdbcConnectionString then adds UID and PWD in braced form.
 */
#include "addressparser/db/OdbcConnectionText.h"

#include <algorithm>

namespace qgx::addressparser {
namespace {

// Only A–Z fold to lower case. Any other unit, including non-ASCII letters, compares exactly.
char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c; }

bool SameName(std::u16string_view name, std::u16string_view expected) {
  return name.size() == expected.size() &&
         std::equal(name.begin(), name.end(), expected.begin(),
                    [](char16_t a, char16_t b) { return AsciiLower(a) == AsciiLower(b); });
}

std::u16string Braced(std::u16string_view value) {
  std::u16string out = u"{";
  for (char16_t c : value) {
    out += c;
    // Inside braces a single "}" would end the value, so it is written twice: a}b becomes {a}}b}.
    if (c == u'}') out += u'}';
  }
  out += u'}';
  return out;
}

}  // namespace

OdbcCredentials ReadCredentials(std::u16string_view text) {
  OdbcCredentials credentials;
  while (!text.empty()) {
    // When no separator remains, end is npos. The rest of the text is then the last part, and
    // remove_prefix empties text, which ends the loop.
    const std::size_t end = text.find_first_of(u";\n");
    const std::u16string_view part = text.substr(0, end);
    text.remove_prefix(end == std::u16string_view::npos ? text.size() : end + 1);

    const std::size_t equals = part.find(u'=');
    const std::u16string_view name = part.substr(0, equals);
    // A part without "=" has the whole part as its name and an empty value. A bare "Pwd" therefore
    // sets the password to empty.
    const std::u16string_view value =
        equals == std::u16string_view::npos ? std::u16string_view() : part.substr(equals + 1);
    if (SameName(name, u"User ID")) credentials.user.assign(value);
    if (SameName(name, u"Pwd")) credentials.password.assign(value);
  }
  return credentials;
}

std::u16string OdbcConnectionString(std::u16string_view connectionText, const OdbcCredentials& credentials) {
  std::u16string out(connectionText);
  auto append = [&out](std::u16string_view attribute, std::u16string_view value) {
    if (value.empty()) return;
    // A ";" is added only when the text does not already end in one. "Server=x" becomes
    // "Server=x;UID={sa}", while an empty text gives "UID={sa}".
    if (!out.empty() && out.back() != u';') out += u';';
    out += attribute;
    out += u'=';
    out += Braced(value);
  };
  append(u"UID", credentials.user);
  append(u"PWD", credentials.password);
  return out;
}

}  // namespace qgx::addressparser
