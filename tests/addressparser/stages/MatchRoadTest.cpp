// The road stage on the fixture database: one candidate, one name in several
// districts, a name and the longer names containing it, the cities that keep
// their district, the retry with the text as written, and where the search
// position goes.
#include <gtest/gtest.h>

#include <string>

#include "addressparser/StageCases.h"
#include "addressparser/stages/KeyList.h"

namespace qgx::addressparser::test {
namespace {

// What the division stages leave for an address of 臺北市 with or without its district.
Fields Taipei() { return {{"CityNo", u"1"}, {"CityName", u"臺北市"}, {"NoFix", u"N"}}; }
// 中正區 (101) with zip and post code 100. A matched road row may give a longer post code, such as
// 10045 for 重慶南路.
Fields TaipeiZhongzheng() {
  return Taipei() + Fields{{"CityAreaNo", u"101"},      {"CityAreaName", u"中正區"},
                           {"CityAreaText", u"中正區"}, {"CityAreaEnglish", u"Zhongzheng Dist."},
                           {"ZipCode", u"100"},         {"PostCode", u"100"}};
}
// 中山區 (103) with codes 104; used for the 中山 and 中山北路 prefix cases.
Fields TaipeiZhongshan() {
  return Taipei() + Fields{{"CityAreaNo", u"103"},      {"CityAreaName", u"中山區"},
                           {"CityAreaText", u"中山區"}, {"CityAreaEnglish", u"Zhongshan Dist."},
                           {"ZipCode", u"104"},         {"PostCode", u"104"}};
}
Fields Kaohsiung() { return {{"CityNo", u"5"}, {"CityName", u"高雄市"}, {"NoFix", u"N"}}; }
// 前鎮區 (503) of 高雄市 with codes 806; used for 成功二路 and the plain-text retry with 中華5路.
Fields KaohsiungQianzhen() {
  return Kaohsiung() + Fields{{"CityAreaNo", u"503"},      {"CityAreaName", u"前鎮區"},
                              {"CityAreaText", u"前鎮區"}, {"CityAreaEnglish", u"Qianzhen Dist."},
                              {"ZipCode", u"806"},         {"PostCode", u"806"}};
}
// 新竹縣 never drops its district.
Fields Hsinchu() { return {{"CityNo", u"8"}, {"CityName", u"新竹縣"}, {"NoFix", u"Y"}}; }
// code fills both ZipCode and PostCode. The district's English name is given so that cases for
// this city keep its full district fields.
Fields HsinchuDistrict(std::u16string_view no, std::u16string_view name, std::u16string_view english,
                       std::u16string_view code) {
  return Hsinchu() + Fields{{"CityAreaNo", no},           {"CityAreaName", name}, {"CityAreaText", name},
                            {"CityAreaEnglish", english}, {"ZipCode", code},      {"PostCode", code}};
}

// A road that is found only through the numerals and whose last character
// stands nowhere in the text.
constexpr std::string_view kExtraRows =
    "INSERT INTO Road (CityNo, CityAreaNo, RoadNo, RoadName, ZipCode, PostCode) VALUES "
    "(1, 107, 1099, '西園二', '108', NULL);";

// The 西園二 row of kExtraRows (district 107) is added once for the whole suite before any road case
// runs.
class MatchRoadTest : public StageTest {
 protected:
  static void SetUpTestSuite() { OpenDatabase(kExtraRows); }
  static void TearDownTestSuite() { CloseDatabase(); }
};

TEST_P(MatchRoadTest, WritesTheRoad) {
  // Each case goes to CheckStage with a call of MatchRoad on the record.
  CheckStage(GetParam(), [](ParseResult& r) { return Parser().MatchRoad(r); });
}

// clang-format off
const StageCase kRoadCases[] = {
    {"no road of the city in the text: nothing is written",
     u"臺北市中正區忠孝西路1號", u"忠孝西路1號", TaipeiZhongzheng(), {}},

    {"one road in the named district replaces a previous pass's road",
     u"臺北市中正區重慶南路一段10巷5號", u"重慶南路一段10巷5號",
     TaipeiZhongzheng() + Fields{{"RoadName", u"中山北路"}, {"RoadNoList", u"1001,1002"}},
     {{"RoadName", u"重慶南路"}, {"RoadNoList", u"1020"}, {"RoadEnglish", u"Chongqing S. Rd."},
      {"ZipCode", u"100"}, {"PostCode", u"10045"}, {"Rest", u"一段10巷5號"}}},

    {"the road written 成功2路 is found as 成功二路: Position after the first 路",
     u"高雄市前鎮區成功2路5號", u"成功2路5號", KaohsiungQianzhen(),
     {{"RoadName", u"成功二路"}, {"RoadNoList", u"7001"}, {"RoadEnglish", u"Chenggong 2nd Rd."},
      {"ZipCode", u"806"}, {"PostCode", u"80652"}, {"Rest", u"5號"}}},

    {"a name found only through the numerals whose last character is nowhere: Position stays",
     u"臺北市萬華區西園2", u"西園2",
     Taipei() + Fields{{"CityAreaNo", u"107"}, {"CityAreaText", u"萬華區"}},
     {{"RoadName", u"西園二"}, {"RoadNoList", u"1099"}, {"ZipCode", u"108"}}},

    {"中山 is a prefix of 中山北路: the longer name wins with its own row",
     u"臺北市中山區中山北路二段12巷5弄3號", u"中山北路二段12巷5弄3號", TaipeiZhongshan(),
     {{"RoadName", u"中山北路"}, {"RoadNoList", u"1001"}, {"RoadEnglish", u"Zhongshan N. Rd."},
      {"ZipCode", u"104"}, {"PostCode", u"10491"}, {"Rest", u"二段12巷5弄3號"}}},

    {"the short road 中山 alone: its name first stands in the district, Position goes there",
     u"臺北市中山區中山5號", u"中山5號", TaipeiZhongshan(),
     {{"RoadName", u"中山"}, {"RoadNoList", u"1010"}, {"PostCode", u"10444"},
      {"Rest", u"區中山5號"}}},

    {"one name in three districts, nothing after it: all numbers, the last row with a post "
     "code decides the district and its codes",
     u"臺北市忠孝東路100號", u"忠孝東路100號", Taipei(),
     {{"RoadName", u"忠孝東路"}, {"RoadNoList", u"1030,1031,1032"},
      {"RoadEnglish", u"Zhongxiao E. Rd."}, {"ZipCode", u"110"}, {"PostCode", u"110"},
      {"CityAreaNo", u"105"}, {"CityAreaName", u"信義區"}, {"CityAreaEnglish", u"Xinyi Dist."},
      {"Rest", u"100號"}}},

    {"one name in three districts with a section after it: numbers only",
     u"臺北市忠孝東路5段10號", u"忠孝東路5段10號", Taipei(),
     {{"RoadName", u"忠孝東路"}, {"RoadNoList", u"1030,1031,1032"},
      {"RoadEnglish", u"Zhongxiao E. Rd."}, {"Rest", u"5段10號"}}},

    {"one name in three districts with a street after it: numbers only",
     u"臺北市忠孝東路復興街1號", u"忠孝東路復興街1號", Taipei(),
     {{"RoadName", u"忠孝東路"}, {"RoadNoList", u"1030,1031,1032"},
      {"RoadEnglish", u"Zhongxiao E. Rd."}, {"Rest", u"復興街1號"}}},

    {"the address text is bound, quotes and all",
     u"臺北市中正區重慶南路' OR ''='", u"重慶南路' OR ''='", TaipeiZhongzheng(),
     {{"RoadName", u"重慶南路"}, {"RoadNoList", u"1020"}, {"RoadEnglish", u"Chongqing S. Rd."},
      {"PostCode", u"10045"}, {"Rest", u"' OR ''='"}}},

    {"a city number that is no key runs no statement",
     u"臺北市中正區重慶南路1號", u"重慶南路1號",
     TaipeiZhongzheng() + Fields{{"CityNo", u"1 OR 1=1"}}, {}},

    {"a district number that is no key runs no statement",
     u"臺北市中正區重慶南路1號", u"重慶南路1號",
     TaipeiZhongzheng() + Fields{{"CityAreaNo", u"101)--"}}, {}},

    // The plain-text retry.
    {"a road written 中華5路 in the database is found as written; its zip code is taken, its "
     "empty post code is not",
     u"高雄市前鎮區中華5路10號", u"中華5路10號", KaohsiungQianzhen(),
     {{"RoadName", u"中華5路"}, {"RoadNoList", u"7010"}, {"Rest", u"10號"}}},

    {"two roads found only as written: nothing",
     u"高雄市九如2路10號", u"九如2路10號", Kaohsiung(), {}},

    // A city that never drops its district.
    {"one road but no district written: nothing",
     u"新竹縣長春路5號", u"長春路5號", Hsinchu(), {}},

    {"one road in the written district: taken",
     u"新竹縣竹東鎮長春路5號", u"長春路5號",
     HsinchuDistrict(u"802", u"竹東鎮", u"Zhudong Township", u"310"),
     {{"RoadName", u"長春路"}, {"RoadNoList", u"8010"}, {"PostCode", u"31043"},
      {"Rest", u"5號"}}},

    {"several roads while the district is unknown: nothing",
     u"新竹縣中正路10號", u"中正路10號", Hsinchu(), {}},

    {"one name in two rows of the district: both numbers, the district's codes after the walk",
     u"新竹縣竹北市中正路10號", u"中正路10號",
     HsinchuDistrict(u"801", u"竹北市", u"Zhubei City", u"302"),
     {{"RoadName", u"中正路"}, {"RoadNoList", u"8001,8004"}, {"RoadEnglish", u"Zhongzheng Rd."},
      {"Rest", u"10號"}}},

    {"one name in two rows of the district, the second without a post code: nothing",
     u"新竹縣湖口鄉中正路10號", u"中正路10號",
     HsinchuDistrict(u"803", u"湖口鄉", u"Hukou Township", u"303"), {}},

    {"two crossing roads of one length with their own codes: nothing",
     u"新竹縣竹東鎮中興路與長春路口", u"中興路與長春路口",
     HsinchuDistrict(u"802", u"竹東鎮", u"Zhudong Township", u"310"), {}},

    {"光明六路 is a prefix of 光明六路東: the longer name, its codes only where it has them",
     u"新竹縣竹北市光明六路東一段1號", u"光明六路東一段1號",
     HsinchuDistrict(u"801", u"竹北市", u"Zhubei City", u"302"),
     {{"RoadName", u"光明六路東"}, {"RoadNoList", u"8007"}, {"Rest", u"一段1號"}}},

    {"two longest names of crossing roads: the first name, both numbers",
     u"新竹縣竹北市光明六路東與嘉豐十一路口", u"光明六路東與嘉豐十一路口",
     HsinchuDistrict(u"801", u"竹北市", u"Zhubei City", u"302"),
     {{"RoadName", u"光明六路東"}, {"RoadNoList", u"8007,8008"}, {"Rest", u"與嘉豐十一路口"}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, MatchRoadTest, ::testing::ValuesIn(kRoadCases));

// Twenty-five rows of one road name, as a long road of a large city has: the
// list keeps the numbers that fit whole.
TEST(MatchRoadListTest, ManyDistrictsFillTheListUpToAComma) {
  // One INSERT statement with twenty-five rows of the road 長路, all in city 6, each in its own
  // district.
  std::string rows = "INSERT INTO Road (CityNo, CityAreaNo, RoadNo, RoadName, ZipCode, PostCode) VALUES ";
  std::u16string expected;
  for (int i = 1; i <= 25; ++i) {
    // Road numbers 60001 to 60025, each five digits long.
    const std::string no = std::to_string(60000 + i);
    // Every row after the first gets a leading comma. All rows share district 601, zip 202 and a
    // NULL post code.
    rows += (i > 1 ? ", " : "") + std::string("(6, 601, ") + no + ", '長路', '202', NULL)";
    // 21 five-digit numbers and their commas take 125 of the 127 characters.
    if (i <= 21) expected += (i > 1 ? u"," : u"") + std::u16string(no.begin(), no.end());
  }
  // A database of its own, holding these rows on top of the fixture data, so the suite fixture
  // above is not touched.
  StageDatabase database(rows);
  ParseResult r;
  // The record is cleared before any field is set, and the division stages' fields are then
  // written by hand.
  ResetParseResult(r);
  // 基隆市 is three characters, so Position 3 puts the search at 長路.
  SetField(r.WorkAddress, u"基隆市長路5號");
  SetField(r.CityNo, u"6");
  // NoFix "N" and no CityAreaNo, so every one of the twenty-five districts can count. A
  // twenty-second number would need 22 × 5 + 21 = 137 characters, more than the list takes.
  SetField(r.NoFix, u"N");
  r.Position = 3;
  database.parser.MatchRoad(r);
  // Both sides are compared as UTF-8, so a failure prints readable text.
  EXPECT_EQ(Utf8(FieldText(r.RoadNoList)), Utf8(expected));
  // The cut list still passes IsKeyList, so it ends on a whole number and not on a comma or a part
  // of a number.
  EXPECT_TRUE(IsKeyList(FieldText(r.RoadNoList)));
}

// Road numbers that are no keys are left out of the list, so the list can
// go into the later stages' statements as it is.
TEST(MatchRoadListTest, NumbersThatAreNoKeysStayOutOfTheList) {
  // Three rows of 長路. One road number is text with parentheses and one is negative, so only 60003
  // is a key. The minus sign alone keeps -5 out of the list.
  StageDatabase database(
      "INSERT INTO Road (CityNo, CityAreaNo, RoadNo, RoadName, ZipCode, PostCode) VALUES "
      "(6, 601, '1) OR (1=1', '長路', '202', NULL), (6, 602, -5, '長路', '203', NULL), "
      "(6, 603, 60003, '長路', '201', NULL);");
  ParseResult r;
  ResetParseResult(r);
  // The name is followed by 5段, and the search starts after 基隆市 as in the previous test.
  SetField(r.WorkAddress, u"基隆市長路5段");
  SetField(r.CityNo, u"6");
  SetField(r.NoFix, u"N");
  r.Position = 3;
  database.parser.MatchRoad(r);
  // The name is still written even though two of its three rows bring no usable number.
  EXPECT_EQ(Utf8(FieldText(r.RoadName)), "長路");
  EXPECT_EQ(Utf8(FieldText(r.RoadNoList)), "60003");
}

}  // namespace
}  // namespace qgx::addressparser::test
