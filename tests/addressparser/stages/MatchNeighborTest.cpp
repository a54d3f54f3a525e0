// The neighbourhood stage on the fixture address database: reading the
// number before 鄰, the number rule of the Neighbor rows, and the record as
// the village stage leaves it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "addressparser/FixtureParser.h"

namespace qgx::addressparser {
namespace {

constexpr std::u16string_view kGuangming = u"6300500-001";  // 1-5, 6-10, 20 up
constexpr std::u16string_view kWenbei = u"6300500-002";     // odd up to 9, even 2-12

struct NeighborCase {
  const char* name;
  std::u16string_view address;
  int position;
  std::u16string_view villageNo;
  // Expected.
  std::u16string_view number, neighborNo, postCode;
  int positionAfter;
};

void PrintTo(const NeighborCase& c, std::ostream* os) { *os << c.name; }

class MatchNeighborTest : public ::testing::TestWithParam<NeighborCase> {};

TEST_P(MatchNeighborTest, ReadsTheNumberAndFindsItsRow) {
  const NeighborCase& c = GetParam();
  FixtureParser p;
  ParseResult r = RecordFor(c.address);
  r.Position = c.position;
  SetField(r.CityNo, u"1");
  SetField(r.CityAreaNo, u"101");
  SetField(r.VillageNo, c.villageNo);
  SetField(r.PostCode, u"10041");
  SetField(r.ZipCode, u"100");
  p.parser.MatchNeighbor(r);
  EXPECT_EQ(FieldText(r.NeighborNumber), c.number);
  EXPECT_EQ(FieldText(r.NeighborNo), c.neighborNo);
  EXPECT_EQ(FieldText(r.PostCode), c.postCode);
  EXPECT_EQ(FieldText(r.ZipCode), u"100");
  EXPECT_EQ(r.Position, c.positionAfter);
}

// Columns: name, WorkAddress, Position, village; neighbourhood number read,
// NeighborNo, post code, Position after.
const NeighborCase kNeighborCases[] = {
    {"AsciiDigits", u"臺北市中正區光明里5鄰中山路", 9, kGuangming, u"5", u"1", u"10051", 11},
    {"TwoAsciiDigits", u"臺北市中正區光明里20鄰", 9, kGuangming, u"20", u"3", u"10053", 12},
    {"ChineseDigits", u"臺北市中正區光明里二零鄰", 9, kGuangming, u"20", u"3", u"10053", 12},
    {"MixedDigits", u"臺北市中正區光明里1零鄰", 9, kGuangming, u"10", u"2", u"10052", 12},
    {"TenIsNoDigit", u"臺北市中正區光明里十二鄰", 9, kGuangming, u"2", u"1", u"10051", 12},
    {"OutsideEveryRange", u"臺北市中正區光明里一五鄰", 9, kGuangming, u"15", u"", u"10041", 12},
    {"OddUpToNine", u"臺北市中正區文北里3鄰", 9, kWenbei, u"3", u"4", u"10054", 11},
    {"EvenFromTwoToTwelve", u"臺北市中正區文北里4鄰", 9, kWenbei, u"4", u"5", u"10055", 11},
    {"OddAboveNine", u"臺北市中正區文北里11鄰", 9, kWenbei, u"11", u"", u"10041", 12},
    // Without a village every village of the district counts, in table order.
    {"WithoutVillage", u"臺北市中正區3鄰", 6, u"", u"3", u"1", u"10051", 8},
    // The number is read back only to Position.
    {"NumberStartsAtPosition", u"臺北市中正區光明里15鄰", 10, kGuangming, u"5", u"1", u"10051", 12},
    {"NonDigitBeforeMark", u"臺北市中正區光明里中山鄰", 9, kGuangming, u"", u"", u"10041", 9},
    {"MarkAsFirstUnconsumedCharacter", u"臺北市中正區光明里鄰長5號", 9, kGuangming, u"", u"", u"10041", 9},
    {"NoMark", u"臺北市中正區光明里5號", 9, kGuangming, u"", u"", u"10041", 9},
};

INSTANTIATE_TEST_SUITE_P(Cases, MatchNeighborTest, ::testing::ValuesIn(kNeighborCases), CaseName());

// The number rule: Flag % 16 the range, Flag / 16 the parity; both must admit.
TEST(MatchNeighborRuleTest, FlagPartsAdmitTheNumber) {
  struct Case {
    int flag;
    const char* number1;
    const char* number2;
    int n;
    bool admitted;
  };
  const Case cases[] = {
      {0, "NULL", "NULL", 7, true}, {8, "NULL", "NULL", 99, true}, {1, "5", "NULL", 5, true},
      {1, "5", "NULL", 6, false},   {2, "5", "NULL", 5, true},     {2, "5", "NULL", 4, false},
      {4, "3", "6", 3, true},       {4, "3", "6", 6, true},        {4, "3", "6", 7, false},
      {4, "3", "6", 2, false},      {3, "9", "9", 1, false},       {17, "3", "NULL", 3, true},
      {17, "5", "NULL", 4, false},  {17, "2", "NULL", 3, false},   {33, "9", "NULL", 4, true},
      {33, "9", "NULL", 3, false},  {16, "NULL", "NULL", 7, true}, {48, "NULL", "NULL", 7, false},
  };
  FixtureParser p;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Flag " << c.flag << ", " << c.number1 << " to " << c.number2 << ", number "
                                      << c.n);
    p.db.Exec(
        "DELETE FROM Neighbor WHERE VillageNo = 'T';"
        "INSERT INTO Neighbor (CityNo, CityAreaNo, VillageNo, NeighborNo, PostCode, ZipCode, "
        "Flag, Number1, Number2) VALUES (1, 101, 'T', 9, '10059', '100', " +
        std::to_string(c.flag) + ", " + c.number1 + ", " + c.number2 + ");");
    p.Reopen();
    const std::u16string address = u"臺北市中正區光明里" + platform::Utf8ToUtf16(std::to_string(c.n)) + u"鄰";
    ParseResult r = RecordFor(address);
    r.Position = 9;
    SetField(r.CityNo, u"1");
    SetField(r.CityAreaNo, u"101");
    SetField(r.VillageNo, u"T");
    p.parser.MatchNeighbor(r);
    EXPECT_EQ(FieldText(r.NeighborNo), c.admitted ? u"9" : u"");
    EXPECT_EQ(FieldText(r.PostCode), c.admitted ? u"10059" : u"");
  }
}

TEST(MatchNeighborRuleTest, RecordNumbersAreBoundValues) {
  // A village number is text; one with a quote in it finds its rows as any
  // other, because no number from the record is written into the query.
  FixtureParser p;
  p.db.Exec(
      "INSERT INTO Neighbor (CityNo, CityAreaNo, VillageNo, NeighborNo, PostCode, ZipCode, "
      "Flag, Number1, Number2) VALUES (1, 101, 'A''1', 8, '10058', '100', 0, NULL, NULL);");
  p.Reopen();
  ParseResult r = RecordFor(u"臺北市中正區光明里7鄰");
  r.Position = 9;
  SetField(r.CityNo, u"1");
  SetField(r.CityAreaNo, u"101");
  SetField(r.VillageNo, u"A'1");
  p.parser.MatchNeighbor(r);
  EXPECT_EQ(FieldText(r.NeighborNo), u"8");
  EXPECT_EQ(FieldText(r.PostCode), u"10058");

  // A district number that is not a number matches no row instead of
  // changing the query.
  ParseResult other = RecordFor(u"臺北市中正區7鄰");
  other.Position = 6;
  SetField(other.CityNo, u"1");
  SetField(other.CityAreaNo, u"101 OR 1=1");
  p.parser.MatchNeighbor(other);
  EXPECT_EQ(FieldText(other.NeighborNumber), u"7");
  EXPECT_TRUE(IsEmpty(other.NeighborNo));
}

TEST(MatchNeighborRuleTest, LongNumbersWrapAroundAsThirtyTwoBits) {
  FixtureParser p;
  // 4294967301 is 2^32 + 5.
  ParseResult r = RecordFor(u"臺北市中正區光明里4294967301鄰");
  r.Position = 9;
  SetField(r.CityNo, u"1");
  SetField(r.CityAreaNo, u"101");
  SetField(r.VillageNo, kGuangming);
  p.parser.MatchNeighbor(r);
  EXPECT_EQ(FieldText(r.NeighborNumber), u"5");
  EXPECT_EQ(FieldText(r.NeighborNo), u"1");
  EXPECT_EQ(r.Position, 20);
}

}  // namespace
}  // namespace qgx::addressparser
