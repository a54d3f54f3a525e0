// Key lists: the only values written into statement texts, checked before
// they go in and built so that a cut list ends at a comma.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "addressparser/stages/KeyList.h"

namespace qgx::addressparser {
namespace {

TEST(KeyListTest, OnlyNumbersJoinedBySingleCommasAreKeyLists) {
  struct Case {
    std::u16string_view text;
    bool list;
  };
  const Case cases[] = {
      {u"1001", true},           {u"1001,1002,1003", true}, {u"", false},           {u",1001", false},
      {u"1001,", false},         {u"1001,,1002", false},    {u"1001, 1002", false}, {u"-5", false},
      {u"1001) OR (1=1", false}, {u"1001;DROP", false},     {u"１００１", false},   {u"1e3", false},
  };
  for (const Case& c : cases) {
    const std::string shown(c.text.begin(), c.text.end());
    EXPECT_EQ(IsKeyList(c.text), c.list) << shown;
    EXPECT_EQ(KeyListSql(c.text).has_value(), c.list) << shown;
    EXPECT_EQ(IsKey(c.text), c.list && c.text.find(u',') == std::u16string_view::npos) << shown;
  }
  EXPECT_EQ(KeyListSql(u"7,08,9"), std::optional<std::string>("7,08,9"));
  EXPECT_EQ(KeySql(u"7,8"), std::nullopt);
}

TEST(KeyListTest, ABuiltListSkipsNonKeysAndStopsAtTheFirstKeyThatDoesNotFit) {
  struct Case {
    std::size_t width;
    std::vector<std::optional<std::int64_t>> values;
    std::u16string_view expected;
  };
  const Case cases[] = {
      {31, {50001, 50002}, u"50001,50002"},
      {31, {std::nullopt, -3, 7, std::nullopt, 8}, u"7,8"},
      // Five numbers and four commas take 29 of 31 characters; the sixth would cut a number.
      {31, {50031, 50032, 50033, 50034, 50035, 50036}, u"50031,50032,50033,50034,50035"},
      // A later short key does not slip in behind the cut.
      {11, {12345, 123456, 7}, u"12345"},
      {4, {12345}, u""},
      {19, {9223372036854775807}, u"9223372036854775807"},
  };
  for (const Case& c : cases) {
    KeyListBuilder list(c.width);
    for (const auto& v : c.values) list.Add(v);
    EXPECT_EQ(list.Text(), c.expected) << c.width;
    EXPECT_LE(list.Text().size(), c.width);
    EXPECT_TRUE(list.Empty() || IsKeyList(list.Text()));
  }
}

}  // namespace
}  // namespace qgx::addressparser
