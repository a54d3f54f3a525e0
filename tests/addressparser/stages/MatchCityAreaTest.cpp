// The city and district stage and LookupCityArea on the fixture address
// database, each case a hand-set record as the driver hands it over.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "addressparser/FixtureParser.h"

namespace qgx::addressparser {
namespace {

using test::FixtureAddressDb;

// What the stage leaves in the record.
struct CityAreaCase {
  const char* name;
  std::u16string_view address;  // WorkAddress, Position 0
  std::u16string_view cityNo, cityName, cityText;
  std::u16string_view areaNo, areaName, areaText;
  std::u16string_view postCode, zipCode, noFix;
  std::u16string_view workAfter;
  int position;
};

void PrintTo(const CityAreaCase& c, std::ostream* os) { *os << c.name; }

class MatchCityAreaTest : public ::testing::TestWithParam<CityAreaCase> {};

TEST_P(MatchCityAreaTest, FillsCityAndDistrict) {
  const CityAreaCase& c = GetParam();
  FixtureParser p;
  ParseResult r = RecordFor(c.address);
  p.parser.MatchCityArea(r);
  EXPECT_EQ(Utf8Field(r.CityNo), Utf8(c.cityNo));
  EXPECT_EQ(Utf8Field(r.CityName), Utf8(c.cityName));
  EXPECT_EQ(Utf8Field(r.CityText), Utf8(c.cityText));
  EXPECT_EQ(Utf8Field(r.CityAreaNo), Utf8(c.areaNo));
  EXPECT_EQ(Utf8Field(r.CityAreaName), Utf8(c.areaName));
  EXPECT_EQ(Utf8Field(r.CityAreaText), Utf8(c.areaText));
  EXPECT_EQ(Utf8Field(r.PostCode), Utf8(c.postCode));
  EXPECT_EQ(Utf8Field(r.ZipCode), Utf8(c.zipCode));
  EXPECT_EQ(Utf8Field(r.NoFix), Utf8(c.noFix));
  EXPECT_EQ(Utf8Field(r.WorkAddress), Utf8(c.workAfter));
  EXPECT_EQ(r.Position, c.position);
  EXPECT_TRUE(IsEmpty(r.ErrorCode));
}

// Columns: name, address; city no, name, text before it; district no, name,
// text; post code, zip code, NoFix; WorkAddress after; Position.
const CityAreaCase kCityAreaCases[] = {
    // Official names.
    {"PostCodeBeforeCityIsCut", u"10047臺北市中正區重慶南路一段1號", u"1", u"臺北市", u"10047", u"101", u"中正區",
     u"中正區", u"100", u"100", u"N", u"臺北市中正區重慶南路一段1號", 6},
    {"CityAtTheStartCutsNothing", u"臺北市中正區重慶南路", u"1", u"臺北市", u"", u"101", u"中正區", u"中正區", u"100",
     u"100", u"N", u"臺北市中正區重慶南路", 6},
    {"BlanksAroundThePrefixStayInTheText", u" 100 臺北市中正區", u"1", u"臺北市", u"100", u"101", u"中正區", u"中正區",
     u"100", u"100", u"N", u"0 臺北市中正區", 8},
    {"TidyDropsBlanksAndPunctuationBeforeIdeographs", u"臺北市 100 (中正區) 重慶南路", u"1", u"臺北市", u"", u"101",
     u"中正區", u"中正區", u"100", u"100", u"N", u"臺北市100中正區重慶南路", 9},
    {"AQuoteIsOnlyText", u"臺北市中正區重慶'南路", u"1", u"臺北市", u"", u"101", u"中正區", u"中正區", u"100", u"100",
     u"N", u"臺北市中正區重慶'南路", 6},
    {"DistrictWithoutCodeKeepsNoPostCode", u"臺南市中西區民族路", u"4", u"臺南市", u"", u"403", u"中西區", u"中西區",
     u"", u"700", u"N", u"臺南市中西區民族路", 6},
    {"CityThatNeverDropsItsDistrict", u"新竹縣竹東鎮長春路", u"8", u"新竹縣", u"", u"802", u"竹東鎮", u"竹東鎮", u"310",
     u"310", u"Y", u"新竹縣竹東鎮長春路", 6},
    {"TwoCityNamesGiveNothing", u"新竹縣竹北市中正路", u"", u"", u"", u"", u"", u"", u"", u"", u"",
     u"新竹縣竹北市中正路", 0},
    // A district that exists in one city only gives the city.
    {"UniqueDistrictGivesCity", u"北屯區崇德路二段", u"3", u"臺中市", u"", u"304", u"北屯區", u"北屯區", u"406", u"406",
     u"N", u"北屯區崇德路二段", 3},
    {"DistrictOfSeveralCitiesGivesNothing", u"中正區重慶南路", u"", u"", u"", u"", u"", u"", u"", u"", u"",
     u"中正區重慶南路", 0},
    // Alternative city names; the district is then looked up within the city.
    {"AlternativeCityName", u"北市中正區重慶南路", u"1", u"臺北市", u"", u"101", u"中正區", u"中正區", u"100", u"100",
     u"N", u"北市中正區重慶南路", 5},
    {"AlternativeCityNameAfterPostCode", u"100北市中正區", u"1", u"臺北市", u"100", u"101", u"中正區", u"中正區",
     u"100", u"100", u"N", u"北市中正區", 5},
    // Short forms, spelled out in the working text whether or not a city follows.
    {"ShortFormOfKaohsiung", u"高雄中正四路", u"5", u"高雄市", u"", u"", u"", u"", u"", u"", u"N", u"高雄市中正四路",
     3},
    {"KaohsiungUniversityRoadIsNotTheCity", u"高雄大學路700號", u"", u"", u"", u"", u"", u"", u"", u"", u"",
     u"高雄大學路700號", 0},
    {"ShortFormOfChiayiEveryOccurrence", u"嘉義東區近嘉義公園", u"9", u"嘉義市", u"", u"901", u"東區", u"東區", u"600",
     u"600", u"N", u"嘉義市東區近嘉義市公園", 5},
    {"ShortFormOfTainanSpelledOut", u"台南東區", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"台南市東區", 0},
    {"ShortFormOfTaichungSpelledOut", u"台中北區三民路", u"", u"", u"", u"", u"", u"", u"", u"", u"",
     u"台中市北區三民路", 0},
    {"TaichungHarbourIsNotTheCity", u"台中港路三段", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"台中港路三段", 0},
    {"TaichungRoadKeepsEveryTaichung", u"台中北區台中路1號", u"", u"", u"", u"", u"", u"", u"", u"", u"",
     u"台中北區台中路1號", 0},
    // Alternative district names inside the city, unless a road name starts with them.
    {"AlternativeDistrictName", u"臺北市大安復興南路", u"1", u"臺北市", u"", u"104", u"大安區", u"大安", u"106", u"106",
     u"N", u"臺北市大安復興南路", 5},
    {"AlternativeDistrictNameStartsARoad", u"臺北市大安路一段", u"1", u"臺北市", u"", u"", u"", u"", u"", u"", u"N",
     u"臺北市大安路一段", 3},
    {"AlternativeDistrictNameOneCharacterBeforeRoad", u"臺北市大安東路", u"1", u"臺北市", u"", u"", u"", u"", u"", u"",
     u"N", u"臺北市大安東路", 3},
    {"RoadBeforeAlternativeDistrictName", u"臺北市忠孝東路大安", u"1", u"臺北市", u"", u"", u"", u"", u"", u"", u"N",
     u"臺北市忠孝東路大安", 3},
    {"EarliestAlternativeDistrictNameWins", u"新北市中和市景平路近板橋市新店市", u"2", u"新北市", u"", u"202",
     u"中和區", u"中和市", u"235", u"235", u"N", u"新北市中和市景平路近板橋市新店市", 6},
};

INSTANTIATE_TEST_SUITE_P(Cases, MatchCityAreaTest, ::testing::ValuesIn(kCityAreaCases), CaseName());

TEST(MatchCityAreaNamesTest, EnglishNamesComeFromTheTranslationTable) {
  FixtureParser p;
  ParseResult r = RecordFor(u"臺北市中正區");
  p.parser.MatchCityArea(r);
  EXPECT_EQ(FieldText(r.CityEnglish), u"Taipei City");
  EXPECT_EQ(FieldText(r.CityAreaEnglish), u"Zhongzheng Dist.");

  // 尖石鄉 has no English name: the field is not written.
  r = RecordFor(u"新竹縣尖石鄉");
  SetField(r.CityAreaEnglish, u"earlier");
  p.parser.MatchCityArea(r);
  EXPECT_EQ(FieldText(r.CityAreaNo), u"804");
  EXPECT_EQ(FieldText(r.CityAreaEnglish), u"earlier");
}

TEST(MatchCityAreaNamesTest, WithoutItsStatementsTheStageFindsNothing) {
  // Every statement of the stage joins the translation table; without it none
  // prepares, and the stage leaves the record as it was.
  FixtureAddressDb db;
  db.Exec("DROP TABLE [Translation];");
  AddressParser parser;
  ASSERT_TRUE(parser.OpenAddressDatabase(platform::Utf8ToUtf16(db.DbPath()), u"", u""));
  ParseResult r = RecordFor(u"10047臺北市中正區");
  const ParseResult before = r;
  parser.MatchCityArea(r);
  EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);

  AddressParser unprepared;
  unprepared.MatchCityArea(r);
  EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
}

// LookupCityArea on a record whose city is known and whose codes came from a
// finer level.
struct LookupCase {
  const char* name;
  std::u16string_view cityNo, areaNo;
  std::u16string_view areaName, english, postCode, zipCode;
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class LookupCityAreaTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LookupCityAreaTest, FillsTheDistrictFromItsNumber) {
  const LookupCase& c = GetParam();
  FixtureParser p;
  ParseResult r = RecordFor(u"");
  SetField(r.CityNo, c.cityNo);
  SetField(r.PostCode, u"99999");
  SetField(r.ZipCode, u"999");
  r.Position = 4;
  p.parser.LookupCityArea(r, c.areaNo);
  EXPECT_EQ(FieldText(r.CityAreaNo), c.areaNo);  // stored in every case
  EXPECT_EQ(Utf8Field(r.CityAreaName), Utf8(c.areaName));
  EXPECT_EQ(FieldText(r.CityAreaEnglish), c.english);
  EXPECT_EQ(FieldText(r.PostCode), c.postCode);
  EXPECT_EQ(FieldText(r.ZipCode), c.zipCode);
  EXPECT_TRUE(IsEmpty(r.CityAreaText));
  EXPECT_EQ(r.Position, 4);
}

const LookupCase kLookupCases[] = {
    {"DistrictOfTheCity", u"1", u"101", u"中正區", u"Zhongzheng Dist.", u"100", u"100"},
    {"DistrictOfAnotherCity", u"6", u"101", u"", u"", u"99999", u"999"},
    {"UnknownNumber", u"1", u"999", u"", u"", u"99999", u"999"},
    {"DistrictThatIsNeverTaken", u"8", u"804", u"", u"", u"99999", u"999"},
    {"DistrictWithoutPostCodeKeepsBothCodes", u"4", u"403", u"中西區", u"West Central Dist.", u"99999", u"999"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LookupCityAreaTest, ::testing::ValuesIn(kLookupCases), CaseName());

}  // namespace
}  // namespace qgx::addressparser
