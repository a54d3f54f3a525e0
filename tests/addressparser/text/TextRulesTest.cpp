// The text rules of a parse: normalisation, Chinese numerals, the full
// address and the parse-log line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "addressparser/parse/ParseLog.h"
#include "addressparser/record/FullAddress.h"
#include "addressparser/record/ParseResult.h"
#include "addressparser/stages/NormalizeAddress.h"
#include "addressparser/text/ChineseNumerals.h"

namespace qgx::addressparser {
namespace {

struct NormalizeCase {
  std::u16string_view input;
  std::vector<TransferRule> rules;
  std::u16string_view expected;
};

TEST(NormalizeAddressTest, BlanksBeforeTheNumberMarkAndTableRows) {
  const std::vector<NormalizeCase> cases = {
      {u"臺北市 中正區 'x'\u3000 1 號 5 樓", {}, u"臺北市中正區x1號 5 樓"},
      {u"臺北市 中正區 重慶南路", {}, u"臺北市 中正區 重慶南路"},
      {u"台北市台中路", {{u"台", u"臺"}}, u"臺北市臺中路"},
      {u"台北市", {{u"台", u"台"}, {u"", u"x"}}, u"台北市"},
      // Rows apply in table order, each to the result of the ones before.
      {u"台灣省台中市", {{u"台", u"臺"}, {u"臺灣省", u""}}, u"臺中市"},
      {u"台灣省台中市", {{u"臺灣省", u""}, {u"台", u"臺"}}, u"臺灣省臺中市"},
      // An output that holds its input: every occurrence replaced once.
      {u"之之", {{u"之", u"之之"}}, u"之之之之"},
  };
  for (const NormalizeCase& c : cases) {
    EXPECT_EQ(NormalizeAddressText(c.input, c.rules), c.expected) << std::string(c.input.begin(), c.input.end()).size();
  }
}

TEST(NormalizeAddressTest, RowsThatReCreateTheirInputEnd) {
  // Each replacement of ab by bbaa leaves a new ab in front of it whenever an
  // a precedes it: searching again from the start would grow the text for ever.
  const std::u16string start = std::u16string(100, u'a') + u"b";
  const std::u16string out = NormalizeAddressText(start, std::vector<TransferRule>{{u"ab", u"bbaa"}});
  EXPECT_LE(out.size(), kNormalizeMaxUnits);

  const std::u16string cycle = NormalizeAddressText(u"xyx", std::vector<TransferRule>{{u"x", u"yy"}, {u"yy", u"xx"}});
  EXPECT_LE(cycle.size(), kNormalizeMaxUnits);
}

TEST(ChineseNumeralsTest, RewritesNumbersBelowOneHundred) {
  struct Case {
    std::u16string_view input;
    std::u16string_view expected;
    bool result;
  };
  const Case cases[] = {
      {u"1", u"一", true},
      {u"10", u"十", true},
      {u"15", u"十五", true},
      {u"20", u"二十", true},
      {u"21", u"二十一", true},
      {u"0", u"零", true},
      {u"05", u"五", true},
      {u"99", u"九十九", true},
      {u"中山路2段", u"中山路二段", true},
      {u"中山路2段1234號", u"中山路二段", true},  // a four-digit run ends it
      {u"中山路2段100號", u"中山路二段", true},   // so does a value of 100
      {u"1234號", u"1234號", false},              // nothing before it: unchanged
      {u"", u"", false},
  };
  for (const Case& c : cases) {
    std::u16string text(c.input);
    EXPECT_EQ(ToChineseNumerals(text), c.result);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(FullAddressTest, ComposesTheSegments) {
  ParseResult r;
  ResetParseResult(r);
  SetField(r.ZipCode, u"100");
  SetField(r.CityName, u"臺北市");
  SetField(r.CityAreaName, u"中正區");
  SetField(r.VillageName, u"光明里");
  SetField(r.NeighborNumber, u"5");
  SetField(r.RoadName, u"重慶南路");
  SetField(r.SectionName, u"一段");
  SetField(r.LaneName, u"12巷");
  SetField(r.AlleyName, u"3弄");
  SetField(r.Number, u"12");
  SetField(r.NumberDash, u"3");
  SetField(r.Floor, u"5");
  ComposeFullAddress(r);
  EXPECT_EQ(FieldText(r.FullAddress), u"100臺北市中正區光明里5鄰重慶南路一段12巷3弄12之3號5樓");
  SetField(r.FloorDash, u"1");
  ComposeFullAddress(r);
  EXPECT_EQ(FieldText(r.FullAddress), u"100臺北市中正區光明里5鄰重慶南路一段12巷3弄12之3號5之1樓");
  ClearField(r.Floor);
  ClearField(r.NeighborNumber);
  ComposeFullAddress(r);
  EXPECT_EQ(FieldText(r.FullAddress), u"100臺北市中正區光明里重慶南路一段12巷3弄12之3號");
}

TEST(ParseResultTest, WritesStopAtTheFieldWidth) {
  ParseResult r;
  ResetParseResult(r);
  SetField(r.CityName, std::u16string(200, u'市'));
  EXPECT_EQ(FieldText(r.CityName), std::u16string(31, u'市'));
  EXPECT_TRUE(IsEmpty(r.CityEnglish));  // the next field is untouched
  SetField(r.CityName, u"臺北市");
  EXPECT_EQ(r.CityName[3], u'\0');
  EXPECT_EQ(r.CityName[30], u'\0');  // the rest of a shorter text is zero
  SetField(r.WorkAddress, FieldText(r.WorkAddress).substr(0));
}

TEST(ParseLogTest, LineHoldsNineteenQuotedFields) {
  ParseResult r;
  ResetParseResult(r);
  SetField(r.InputAddress, u"臺北市\"中正區\"\r\n1號");
  SetField(r.FullAddress, u"100臺北市中正區1號");
  SetField(r.PostCode, u"100");
  SetField(r.CityName, u"臺北市");
  SetField(r.FloorDash, u"2");
  const std::string line = FormatParseLogLine(r, "11053112", "1.0.0.1");
  EXPECT_EQ(line,
            "\"臺北市\"\"中正區\"\"  1號\",\"100臺北市中正區1號\",\"100\",\"11053112\","
            "\"1.0.0.1\",\"臺北市\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
            "\"2\"\r\n");
}

}  // namespace
}  // namespace qgx::addressparser
