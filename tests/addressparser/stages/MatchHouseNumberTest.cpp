// The house-number stage on the fixture database: reading number, dash,
// floor and rest, the range lookup in its four street-unit forms, the
// odd/even sides, the choice among several matching ranges and the keys
// that must reach SQL only as bound values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "addressparser/parse/AddressParser.h"
#include "addressparser/record/ParseResult.h"
#include "platform/CodePage.h"
#include "support/FixtureAddressDb.h"

namespace qgx::addressparser {
namespace {

std::string Utf8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

class HouseNumberStage : public ::testing::Test {
 protected:
  void SetUp() override {
    db.Exec(kOwnRows);
    ASSERT_TRUE(parser.OpenAddressDatabase(platform::Utf8ToUtf16(db.DbPath()), u"", u""));
  }

  // A record as the street stages leave it: city 臺北市, the unconsumed
  // text after 6 characters of street.
  static ParseResult StreetRecord(std::u16string_view numberText) {
    ParseResult r;
    ResetParseResult(r);
    SetField(r.WorkAddress, std::u16string(u"臺北市通化街") + std::u16string(numberText));
    r.Position = 6;
    SetField(r.CityNo, u"1");
    return r;
  }

  // Ranges of streets that exist only as keys: the street-unit forms and the
  // one-address ranges. District 105 (信義區).
  static constexpr const char* kOwnRows = R"sql(
    INSERT INTO AddressNumber (AddressNo, CityNo, CityAreaNo, RoadNo, SectionNo, LaneNo, AlleyNo,
                               Flag, Number1, NumberDash1, Number2, NumberDash2, PostCode, ZipCode) VALUES
      (59001, 1, 105, 1599, NULL, NULL, NULL, 4,    1, NULL,    9, NULL, '11004', '110'),
      (59002, 1, 105, 1599, NULL, NULL, NULL, 2,   10, NULL, NULL, NULL, '11005', '110'),
      (59003, 1, 105, 1599, NULL, 45099, NULL, 4,    1, NULL,    9, NULL, '11001', '110'),
      (59004, 1, 105, 1599, NULL, 45099, NULL, 2,   10, NULL, NULL, NULL, '11002', '110'),
      (59005, 1, 105, 1599, NULL, 45099, 55099, 0, NULL, NULL, NULL, NULL, '11003', '110'),
      (59006, 1, 105, 1599, NULL, NULL, 55098, 0, NULL, NULL, NULL, NULL, '11006', '110'),
      (59011, 1, 105, 1598, NULL, NULL, NULL, 8,    5, NULL, NULL, NULL, '12001', '110'),
      (59021, 1, 105, 1597, NULL, NULL, NULL, 8,    5, NULL, NULL, NULL, '12002', '110'),
      (59022, 1, 105, 1597, NULL, NULL, NULL, 8,    6, NULL, NULL, NULL, '12003', '110'),
      (59023, 1, 105, 1597, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, '12004', '110'),
      (59031, 1, 105, 1596, NULL, NULL, NULL, 8,    5, NULL, NULL, NULL, '12005', '110'),
      (59032, 1, 105, 1596, NULL, NULL, NULL, 8,    6,    2, NULL, NULL, '12006', '110'),
      (59041, 1, 105, 1595, NULL, NULL, NULL, 4,   12, NULL,   12, NULL, '13001', '110'),
      (59042, 1, 105, 1595, NULL, NULL, NULL, 2,   12,    1, NULL, NULL, '13002', '110');
  )sql";

  test::FixtureAddressDb db;
  AddressParser parser;
};

// ---- Reading the number text ------------------------------------------

struct ReadingCase {
  std::u16string_view text;  // what follows the street
  std::u16string_view number, numberDash, floor, floorDash, rest;
  std::u16string_view laneNumber = u"";
};

TEST_F(HouseNumberStage, ReadsNumberDashFloorAndRest) {
  const std::vector<ReadingCase> cases = {
      {u"12號", u"12", u"", u"", u"", u""},
      {u"12之3號", u"12", u"3", u"", u"", u""},
      {u"12-3號", u"12", u"3", u"", u"", u""},
      {u"12號之3", u"12", u"3", u"", u"", u""},
      // The rearrangement to 12號之3 drops what followed the first 號.
      {u"12之3號5樓", u"12", u"3", u"", u"", u""},
      {u"十二號", u"12", u"", u"", u"", u""},
      {u"一百零五號", u"105", u"", u"", u"", u""},
      {u"二十號", u"20", u"", u"", u"", u""},
      {u"壹佰號", u"100", u"", u"", u"", u""},
      {u"一千零五十號", u"1050", u"", u"", u"", u""},
      // Chinese digits without a multiplier are read digit by digit.
      {u"一二號三樓", u"12", u"", u"3", u"", u""},
      {u"12號5樓之2", u"12", u"", u"5", u"2", u""},
      {u"12號5F", u"12", u"", u"5", u"", u""},
      {u"12號3樓之1室", u"12", u"", u"3", u"1", u"室"},
      {u"12號5樓502室", u"12", u"", u"5", u"", u"502室"},
      {u"  7號  ", u"7", u"", u"", u"", u""},
      // An address that ends right after its lane: the lane number is the house number.
      {u"", u"12", u"", u"", u"", u"", u"12"},
      // Digits before the mark, after other ideographs.
      {u"附12號", u"12", u"", u"", u"", u""},
      {u"蘆竹27號", u"27", u"", u"", u"", u""},
      // An ASCII units digit after a multiplier counts as a Chinese one would.
      {u"二十5號", u"25", u"", u"", u"", u""},
      {u"一百5號", u"105", u"", u"", u"", u""},
      {u"十5號", u"15", u"", u"", u"", u""},
      // 十 in the number after 之 is read as lane numbers read it.
      {u"二十五號之十", u"25", u"10", u"", u"", u""},
      {u"二十五之十二號", u"25", u"12", u"", u"", u""},
      {u"12號之二十三", u"12", u"23", u"", u"", u""},
      {u"12號之三", u"12", u"3", u"", u"", u""},
  };
  for (const ReadingCase& c : cases) {
    SCOPED_TRACE(Utf8(c.text));
    ParseResult r = StreetRecord(c.text);
    SetField(r.LaneNumber, c.laneNumber);
    parser.MatchHouseNumber(r);
    EXPECT_EQ(Utf8(FieldText(r.Number)), Utf8(c.number));
    EXPECT_EQ(Utf8(FieldText(r.NumberDash)), Utf8(c.numberDash));
    EXPECT_EQ(Utf8(FieldText(r.Floor)), Utf8(c.floor));
    EXPECT_EQ(Utf8(FieldText(r.FloorDash)), Utf8(c.floorDash));
    EXPECT_EQ(Utf8(FieldText(r.NumberRest)), Utf8(c.rest));
  }
}

TEST_F(HouseNumberStage, TextThatIsNoHouseNumberWritesNothing) {
  for (std::u16string_view text : {u"二段12號", u"3棟12號", u"#12號", u"12 號", u"A12號", u""}) {
    SCOPED_TRACE(Utf8(text));
    ParseResult r = StreetRecord(text);
    const ParseResult before = r;
    parser.MatchHouseNumber(r);
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
  }
}

TEST_F(HouseNumberStage, AbsurdDigitRunsSaturate) {
  ParseResult r = StreetRecord(u"99999999999999999999999999號之88888888888888888888樓");
  SetField(r.RoadNoList, u"1504");  // 一江街: odd numbers from 41 are 10408
  SetField(r.PostCode, u"104");
  parser.MatchHouseNumber(r);
  EXPECT_EQ(Utf8(FieldText(r.Number)), "999999999");
  EXPECT_EQ(Utf8(FieldText(r.NumberDash)), "999999999");
  EXPECT_EQ(Utf8(FieldText(r.PostCode)), "10408");

  // The dash has three places of the key: 48之5000 stays on 48 (10409)
  // instead of reaching the range from 50 (10408).
  ParseResult even = StreetRecord(u"48之5000號");
  SetField(even.RoadNoList, u"1504");
  parser.MatchHouseNumber(even);
  EXPECT_EQ(Utf8(FieldText(even.PostCode)), "10409");
}

// ---- Looking the number up --------------------------------------------

struct LookupCase {
  const char* name;
  std::u16string_view text;
  std::u16string_view cityAreaNo, roadNoList, sectionNoList, laneNoList, laneNumber, alleyNoList, alleyNumber;
  std::u16string_view postCode;  // expected; the street level leaves "000"
  std::u16string_view cityAreaName = u"";
  std::u16string_view errorCode = u"";
};

TEST_F(HouseNumberStage, LooksTheNumberUpInTheRangesOfTheStreetsFound) {
  const std::vector<LookupCase> cases = {
      // 八德路二段 in 中山區: the odd and the even side differ.
      {"OddSide", u"93號", u"103", u"1502", u"150202", u"", u"", u"", u"", u"10409"},
      {"EvenSide", u"120號", u"103", u"1502", u"150202", u"", u"", u"", u"", u"10410"},
      {"RangeEnd", u"345號", u"103", u"1502", u"150202", u"", u"", u"", u"", u"10410"},
      {"NoRangeOnThatSide", u"347號", u"103", u"1502", u"150202", u"", u"", u"", u"", u"000"},
      // The same road in three districts, district unknown: the range decides it.
      {"RangeDecidesTheDistrict", u"51號", u"", u"1501,1502,1503", u"150202,150302", u"", u"", u"", u"", u"10608",
       u"大安區"},
      {"RangeDecidesTheOtherDistrict", u"61號", u"", u"1501,1502,1503", u"150202,150302", u"", u"", u"", u"", u"10409",
       u"中山區"},
      // 一江街: up to, between and from, on both sides.
      {"UpToOdd", u"19號", u"103", u"1504", u"", u"", u"", u"", u"", u"10409"},
      {"FromOdd", u"41號", u"103", u"1504", u"", u"", u"", u"", u"", u"10408"},
      {"BetweenEven", u"48號", u"103", u"1504", u"", u"", u"", u"", u"", u"10409"},
      {"FromEven", u"50號", u"103", u"1504", u"", u"", u"", u"", u"", u"10408"},
      // A dash inside and at the end of a range without dashes.
      {"DashInsideRange", u"140之5號", u"104", u"1505", u"", u"", u"", u"", u"", u"10605"},
      {"WholeNumberBeforeDashedStart", u"140號", u"104", u"1505", u"", u"", u"", u"", u"", u"10605"},
      // 八德路一段: 23號 and every number disagree; the street level stays.
      {"RangesDisagree", u"23號", u"101", u"1501", u"150101", u"", u"", u"", u"", u"000", u"", u"A"},
      {"RangesDisagreeOnTheDash", u"23之1號", u"101", u"1501", u"150101", u"", u"", u"", u"", u"000", u"", u"A"},
      {"OnlyTheWideRange", u"25號", u"101", u"1501", u"150101", u"", u"", u"", u"", u"10001"},
      // 12號 to 12號 covers 12之3; the range from 12之1 names a dash and wins.
      {"DashedRangeWins", u"12之3號", u"105", u"1595", u"", u"", u"", u"", u"", u"13002"},
      {"WholeNumberOnlyInTheFirst", u"12號", u"105", u"1595", u"", u"", u"", u"", u"", u"13001"},
      // The four street-unit forms. Keyed, 3 would give 11004 / 11001; the
      // lane or alley number 12 gives 11005 / 11002.
      {"RoadOnly", u"3號", u"105", u"1599", u"", u"", u"", u"", u"", u"11004"},
      {"AlleyWithoutLane", u"3號", u"105", u"1599", u"", u"", u"", u"55098", u"6", u"11006"},
      {"UnknownLaneNumberOnTheRoad", u"3號", u"105", u"1599", u"", u"", u"12", u"", u"", u"11005"},
      {"LaneFound", u"3號", u"105", u"1599", u"", u"45099", u"9", u"", u"", u"11001"},
      {"LaneAndAlleyFound", u"3號", u"105", u"1599", u"", u"45099", u"9", u"55099", u"5", u"11003"},
      {"UnknownAlleyNumberOnTheLane", u"3號", u"105", u"1599", u"", u"45099", u"9", u"", u"12", u"11002"},
      // One-address ranges always pass the number test.
      {"OneAddressRangeAlone", u"7號", u"105", u"1598", u"", u"", u"", u"", u"", u"12001"},
      {"SeveralOneAddressRangesAndAnother", u"5號", u"105", u"1597", u"", u"", u"", u"", u"", u"12004"},
      {"OnlyOneAddressRangesFirstStands", u"7號", u"105", u"1596", u"", u"", u"", u"", u"", u"12005"},
      {"OnlyOneAddressRangesExactOneLeavesNoCode", u"6之2號", u"105", u"1596", u"", u"", u"", u"", u"", u""},
      // Lists are bound key by key: nothing in them becomes SQL.
      {"ListWithSql", u"19號", u"103", u"1504) OR (1=1", u"", u"", u"", u"", u"", u"000"},
      {"ListWithGap", u"19號", u"103", u"9,,1504", u"", u"", u"", u"", u"", u"10409"},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.name);
    ParseResult r = StreetRecord(c.text);
    SetField(r.CityAreaNo, c.cityAreaNo);
    SetField(r.RoadNoList, c.roadNoList);
    SetField(r.SectionNoList, c.sectionNoList);
    SetField(r.LaneNoList, c.laneNoList);
    SetField(r.LaneNumber, c.laneNumber);
    SetField(r.AlleyNoList, c.alleyNoList);
    SetField(r.AlleyNumber, c.alleyNumber);
    SetField(r.PostCode, u"000");
    SetField(r.ZipCode, u"000");
    parser.MatchHouseNumber(r);
    EXPECT_EQ(Utf8(FieldText(r.PostCode)), Utf8(c.postCode));
    if (!c.cityAreaName.empty()) {
      EXPECT_EQ(Utf8(FieldText(r.CityAreaName)), Utf8(c.cityAreaName));
    }
    EXPECT_EQ(Utf8(FieldText(r.ErrorCode)), Utf8(c.errorCode));
  }
}

TEST_F(HouseNumberStage, LaneWithoutCodeAndNoNumberMarkIsLookedUpByItsNumber) {
  // 通化街101巷 is no lane of the database; what follows it holds no 號.
  ParseResult r = StreetRecord(u"3樓");
  SetField(r.CityAreaNo, u"104");
  SetField(r.RoadNoList, u"1505");
  SetField(r.LaneNumber, u"101");
  parser.MatchHouseNumber(r);
  EXPECT_EQ(Utf8(FieldText(r.PostCode)), "10605");
  EXPECT_EQ(Utf8(FieldText(r.Number)), "0");

  // With a code from the street stages the lane is not looked up.
  ParseResult coded = StreetRecord(u"3樓");
  SetField(coded.CityAreaNo, u"104");
  SetField(coded.RoadNoList, u"1505");
  SetField(coded.LaneNumber, u"101");
  SetField(coded.PostCode, u"106");
  parser.MatchHouseNumber(coded);
  EXPECT_EQ(Utf8(FieldText(coded.PostCode)), "106");
}

}  // namespace
}  // namespace qgx::addressparser
