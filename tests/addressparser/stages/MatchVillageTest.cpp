// The village stage on the fixture address database: hand-set records as the
// city and district stage leaves them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "addressparser/FixtureParser.h"

namespace qgx::addressparser {
namespace {

struct VillageCase {
  const char* name;
  std::u16string_view address;
  int position;
  std::u16string_view cityNo, areaNo;
  // Expected.
  std::u16string_view villageNo, villageName;
  int positionAfter;
  std::u16string_view postCode, zipCode, areaNoAfter, areaName;
};

void PrintTo(const VillageCase& c, std::ostream* os) { *os << c.name; }

class MatchVillageTest : public ::testing::TestWithParam<VillageCase> {};

TEST_P(MatchVillageTest, FindsTheVillage) {
  const VillageCase& c = GetParam();
  FixtureParser p;
  ParseResult r = RecordFor(c.address);
  r.Position = c.position;
  SetField(r.CityNo, c.cityNo);
  SetField(r.CityAreaNo, c.areaNo);
  // The codes of the district (or none), as the division stage left them.
  SetField(r.PostCode, c.areaNo.empty() ? u"" : u"111");
  SetField(r.ZipCode, c.areaNo.empty() ? u"" : u"111");
  const std::u16string work(FieldText(r.WorkAddress));

  p.parser.MatchVillage(r);
  EXPECT_EQ(FieldText(r.VillageNo), c.villageNo);
  EXPECT_EQ(Utf8Field(r.VillageName), Utf8(c.villageName));
  EXPECT_EQ(r.Position, c.positionAfter);
  EXPECT_EQ(FieldText(r.PostCode), c.postCode);
  EXPECT_EQ(FieldText(r.ZipCode), c.zipCode);
  EXPECT_EQ(FieldText(r.CityAreaNo), c.areaNoAfter);
  EXPECT_EQ(Utf8Field(r.CityAreaName), Utf8(c.areaName));
  EXPECT_EQ(FieldText(r.WorkAddress), work);  // the stage only moves Position
}

// Columns: name, WorkAddress, Position, city, district; village number, name,
// Position after, post code, zip code, district number and name after.
const VillageCase kVillageCases[] = {
    {"VillageOfTheDistrict", u"臺北市中正區光明里5鄰中山路", 6, u"1", u"101", u"6300500-001", u"光明里", 9, u"10041",
     u"100", u"101", u""},
    {"NoMarkerAfterPosition", u"臺北市中正區光明里重慶南路", 9, u"1", u"101", u"", u"", 9, u"111", u"111", u"101", u""},
    {"MarkerAsFirstUnconsumedCharacter", u"臺北市中正區里民路光明里", 6, u"1", u"101", u"", u"", 6, u"111", u"111",
     u"101", u""},
    // The name is searched in the whole text: one before Position counts,
    // and Position moves back to just after it.
    {"NameBeforePositionCounts", u"臺北市中正區光明里重慶南路里", 12, u"1", u"101", u"6300500-001", u"光明里", 9,
     u"10041", u"100", u"101", u""},
    {"FirstRowWinsNotTheLongerName", u"臺北市中正區新光明里", 6, u"1", u"101", u"6300500-001", u"光明里", 10, u"10041",
     u"100", u"101", u""},
    {"SameNameInAnotherDistrict", u"臺北市中山區光明里", 6, u"1", u"103", u"6300400-001", u"光明里", 9, u"10441",
     u"104", u"103", u""},
    {"VillageWithoutCodesKeepsTheDistrictCodes", u"臺北市中正區東門里", 6, u"1", u"101", u"6300500-004", u"東門里", 9,
     u"111", u"111", u"101", u""},
    {"VillageOfAnotherCity", u"臺北市中正區仁和里", 6, u"1", u"101", u"", u"", 6, u"111", u"111", u"101", u""},
    // Without a district the village fixes it; the district's codes replace
    // the village's when the district has them.
    {"VillageFixesTheDistrict", u"臺中市仁和里", 3, u"3", u"", u"6601400-010", u"仁和里", 6, u"406", u"406", u"304",
     u"北屯區"},
    {"VillageInADistrictNeverTakenByNumber", u"新竹縣秀巒村", 3, u"8", u"", u"1000413-001", u"秀巒村", 6, u"31341",
     u"313", u"804", u""},
};

INSTANTIATE_TEST_SUITE_P(Cases, MatchVillageTest, ::testing::ValuesIn(kVillageCases), CaseName());

}  // namespace
}  // namespace qgx::addressparser
