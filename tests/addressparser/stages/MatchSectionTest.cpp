// The section stage on the fixture database: sections written in Arabic
// digits, the longest name (十一段 over 一段), one section on several road
// numbers, the district taken from the section, and where Position goes.
#include <gtest/gtest.h>

#include "addressparser/StageCases.h"

namespace qgx::addressparser::test {
namespace {

// The city fields every other builder here starts from. The builders join them to further fields
// with Fields' operator+.
Fields Taipei() { return {{"CityNo", u"1"}, {"CityName", u"臺北市"}, {"NoFix", u"N"}}; }
// The record as it stands when the address named the district: one road number (1001), district
// 103, and that district's codes.
Fields ZhongshanNorthRoad() {
  // ZipCode 104 and PostCode 10491 are the district-level codes. In the 一段 case only PostCode is
  // expected to change (to 10441), so ZipCode stays 104.
  return Taipei() + Fields{{"CityAreaNo", u"103"},      {"CityAreaName", u"中山區"},
                           {"CityAreaText", u"中山區"}, {"CityAreaEnglish", u"Zhongshan Dist."},
                           {"RoadName", u"中山北路"},   {"RoadNoList", u"1001"},
                           {"ZipCode", u"104"},         {"PostCode", u"10491"}};
}
// 中山北路 found in all its districts (the address named none).
Fields ZhongshanNorthRoadAnywhere() {
  // There are no district fields and three road numbers. When 二段 is found on two of them (100102
  // and 100202), both section numbers are expected, joined by a comma. No district or codes are
  // expected for that case.
  return Taipei() + Fields{{"RoadName", u"中山北路"}, {"RoadNoList", u"1001,1002,1003"}};
}
// 臺灣大道 found in both its districts of 臺中市.
Fields TaiwanBoulevard() {
  // The road runs on two road numbers in two districts. The address 臺灣大道十一段 also ends in 一段, so
  // the cases expect the longer name 十一段 (301111, district 306) to be chosen over 一段 (301001,
  // district 301). The text 11段 is expected to give 十一段 as well.
  return {{"CityNo", u"3"},
          {"CityName", u"臺中市"},
          {"NoFix", u"N"},
          {"RoadName", u"臺灣大道"},
          {"RoadNoList", u"3010,3011"}};
}

// The section rows are read from the fixture database. The database is opened once, before the
// suite's first case, and closed after its last.
class MatchSectionTest : public StageTest {
 protected:
  static void SetUpTestSuite() { OpenDatabase(); }
  static void TearDownTestSuite() { CloseDatabase(); }
};

// The second string of each case is the text from Position on. The expected Rest field is what
// follows the section; for example, 2段5號 leaves 5號. An empty expected list is the cases'
// "nothing".
TEST_P(MatchSectionTest, WritesTheSection) {
  CheckStage(GetParam(), [](ParseResult& r) { return Parser().MatchSection(r); });
}

// clang-format off
const StageCase kSectionCases[] = {
    {"no 段 after the road: nothing, Position stays after the road",
     u"臺北市中山區中山北路5號", u"5號", ZhongshanNorthRoad(), {}},

    {"no road found: nothing", u"臺北市中山區中山北路二段5號", u"中山北路二段5號",
     Taipei() + Fields{{"CityAreaNo", u"103"}}, {}},

    {"a section written in Arabic digits (2段 found as 二段) replaces a previous pass's",
     u"臺北市中山區中山北路2段5號", u"2段5號",
     ZhongshanNorthRoad() + Fields{{"SectionNoList", u"100202"}, {"SectionName", u"七段"}},
     {{"SectionName", u"二段"}, {"SectionNoList", u"100102"}, {"SectionEnglish", u"Sec. 2"},
      {"ZipCode", u"104"}, {"PostCode", u"10452"}, {"Rest", u"5號"}}},

    {"十一段 against 一段: the longer name wins and its row gives the district",
     u"臺中市臺灣大道十一段100號", u"十一段100號", TaiwanBoulevard(),
     {{"SectionName", u"十一段"}, {"SectionNoList", u"301111"}, {"SectionEnglish", u"Sec. 11"},
      {"ZipCode", u"407"}, {"PostCode", u"407"}, {"CityAreaNo", u"306"},
      {"CityAreaName", u"西屯區"}, {"CityAreaEnglish", u"Xitun Dist."}, {"Rest", u"100號"}}},

    {"11段 is 十一段 as well", u"臺中市臺灣大道11段100號", u"11段100號", TaiwanBoulevard(),
     {{"SectionName", u"十一段"}, {"SectionNoList", u"301111"}, {"SectionEnglish", u"Sec. 11"},
      {"ZipCode", u"407"}, {"PostCode", u"407"}, {"CityAreaNo", u"306"},
      {"CityAreaName", u"西屯區"}, {"CityAreaEnglish", u"Xitun Dist."}, {"Rest", u"100號"}}},

    {"1段 alone is 一段, in the other district", u"臺中市臺灣大道1段5號", u"1段5號",
     TaiwanBoulevard(),
     {{"SectionName", u"一段"}, {"SectionNoList", u"301001"}, {"SectionEnglish", u"Sec. 1"},
      {"ZipCode", u"400"}, {"PostCode", u"400"}, {"CityAreaNo", u"301"},
      {"CityAreaName", u"中區"}, {"CityAreaEnglish", u"Central Dist."}, {"Rest", u"5號"}}},

    {"the section of the road with codes of its own",
     u"臺北市中山區中山北路一段5號", u"一段5號", ZhongshanNorthRoad(),
     {{"SectionName", u"一段"}, {"SectionNoList", u"100101"}, {"SectionEnglish", u"Sec. 1"},
      {"PostCode", u"10441"}, {"Rest", u"5號"}}},

    {"one section name on two of the road numbers: both numbers, codes and district stay",
     u"臺北市中山北路二段12巷5弄3號", u"二段12巷5弄3號", ZhongshanNorthRoadAnywhere(),
     {{"SectionName", u"二段"}, {"SectionNoList", u"100102,100202"},
      {"SectionEnglish", u"Sec. 2"}, {"Rest", u"12巷5弄3號"}}},

    {"a section of a road not in the list: nothing", u"臺北市中山區中山北路五段5號",
     u"五段5號", ZhongshanNorthRoad(), {}},

    {"a road list that is no key list runs no statement", u"臺北市中山區中山北路2段5號",
     u"2段5號", ZhongshanNorthRoad() + Fields{{"RoadNoList", u"1001) OR (1=1"}}, {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, MatchSectionTest, ::testing::ValuesIn(kSectionCases));

}  // namespace
}  // namespace qgx::addressparser::test
