// QueryRows keeps every cell's text in one buffer: NULL stays apart from an
// empty text, integers come back as the decimal text SQLite would give, and
// each cell reads back its own text however many follow it.
#include "addressparser/db/AddressConnection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace qgx::addressparser {
namespace {

TEST(QueryRows, CellsReadBackAsAppended) {
  struct Expected {
    bool null;
    std::u16string_view text;
    std::optional<std::int64_t> number;
  };
  QueryRows rows(3);
  rows.AppendNull();
  rows.AppendText(u"");
  rows.AppendText(u"臺北市");
  rows.AppendDecimal(0);
  rows.AppendDecimal(-42);
  rows.AppendDecimal(std::numeric_limits<std::int64_t>::min());
  rows.AppendDecimal(std::numeric_limits<std::int64_t>::max());
  rows.Append(std::optional<std::u16string>(u"0012"));
  rows.Append(std::optional<std::u16string>());
  const Expected expected[] = {
      {true, u"", std::nullopt},
      {false, u"", std::nullopt},
      {false, u"臺北市", std::nullopt},
      {false, u"0", 0},
      {false, u"-42", -42},
      // Nineteen digits: beyond what the reader takes as a key.
      {false, u"-9223372036854775808", std::nullopt},
      {false, u"9223372036854775807", std::nullopt},
      {false, u"0012", 12},
      {true, u"", std::nullopt},
  };
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const std::size_t row = i / 3;
    const int column = static_cast<int>(i % 3);
    EXPECT_EQ(rows.IsNull(row, column), expected[i].null) << i;
    EXPECT_EQ(rows.Text(row, column), expected[i].text) << i;
    EXPECT_EQ(rows.Int(row, column), expected[i].number) << i;
  }
  EXPECT_THROW(rows.Text(3, 0), std::out_of_range);
}

TEST(QueryRows, CopiesKeepTheirOwnTextsAndMovesKeepTheViews) {
  QueryRows rows(1);
  rows.AppendText(u"重慶南路");
  QueryRows copy = rows;
  rows.AppendText(u"一段");
  EXPECT_EQ(copy.size(), 1u);
  EXPECT_EQ(copy.Text(0, 0), u"重慶南路");
  EXPECT_EQ(rows.Text(1, 0), u"一段");

  // A short text, as a string would keep inside itself.
  QueryRows shortText(1);
  shortText.AppendText(u"1");
  const std::u16string_view view = shortText.Text(0, 0);
  const QueryRows moved = std::move(shortText);
  EXPECT_EQ(view.data(), moved.Text(0, 0).data());
}

}  // namespace
}  // namespace qgx::addressparser
