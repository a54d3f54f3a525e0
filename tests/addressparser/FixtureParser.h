// FixtureParser: an AddressParser opened on a fresh fixture address
// database, for tests that run the matching stages on hand-set records.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "addressparser/parse/AddressParser.h"
#include "platform/CodePage.h"
#include "support/FixtureAddressDb.h"

namespace qgx::addressparser {

struct FixtureParser {
  test::FixtureAddressDb db;
  AddressParser parser;

  FixtureParser() { Reopen(); }

  // Opens the database (again): the parser reads its rows when it opens it,
  // so a test that changed them reopens it.
  void Reopen() { EXPECT_TRUE(parser.OpenAddressDatabase(platform::Utf8ToUtf16(db.DbPath()), u"", u"")); }
};

// A fresh record whose working text is workAddress, at Position 0.
inline ParseResult RecordFor(std::u16string_view workAddress) {
  ParseResult r;
  ResetParseResult(r);
  SetField(r.WorkAddress, workAddress);
  return r;
}

// Field texts as UTF-8, so that failures print readably.
template <std::size_t N>
std::string Utf8Field(const char16_t (&field)[N]) {
  return platform::Utf16ToUtf8(FieldText(field));
}

inline std::string Utf8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

// Names the cases of a parameterised test after their name member.
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& param) const {
    return param.param.name;
  }
};

}  // namespace qgx::addressparser
