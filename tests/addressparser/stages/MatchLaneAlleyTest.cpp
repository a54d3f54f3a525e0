// The lane and alley stages on the fixture database: numbers in Arabic and
// Chinese digits (十巷, 十五巷, 二十巷, 二十三巷), numbered and named lanes and
// alleys, one number on several roads or lanes, the alley list cut at its
// width, and where Position goes.
#include <gtest/gtest.h>

#include "addressparser/StageCases.h"

namespace qgx::addressparser::test {
namespace {

// The fields the city stage leaves for 臺北市: city 1, its name and NoFix "N", with no district.
Fields Taipei() { return {{"CityNo", u"1"}, {"CityName", u"臺北市"}, {"NoFix", u"N"}}; }
Fields Zhongzheng() {
  return Taipei() + Fields{{"CityAreaNo", u"101"},
                           {"CityAreaName", u"中正區"},
                           {"CityAreaText", u"中正區"},
                           {"CityAreaEnglish", u"Zhongzheng Dist."}};
}
// 重慶南路一段 of 中正區, with or without the district.
Fields ChongqingSection1(const Fields& district) {
  // The district comes in as an argument. Most lane cases pass Zhongzheng(), but the 新福德巷 case
  // passes Taipei() alone, so that row must supply CityAreaNo and the district names itself.
  return district + Fields{{"RoadName", u"重慶南路"},    {"RoadNoList", u"1020"}, {"SectionName", u"一段"},
                           {"SectionNoList", u"102001"}, {"ZipCode", u"100"},     {"PostCode", u"10047"}};
}
// 中山北路二段 of 中山區.
Fields ZhongshanSection2() {
  // One road number (1001) and one section number (100102) give the 12巷 case a single lane row, so
  // that case expects the lane's own post code.
  return Taipei() + Fields{{"CityAreaNo", u"103"},       {"CityAreaName", u"中山區"}, {"CityAreaText", u"中山區"},
                           {"RoadName", u"中山北路"},    {"RoadNoList", u"1001"},     {"SectionName", u"二段"},
                           {"SectionNoList", u"100102"}, {"ZipCode", u"104"},         {"PostCode", u"10452"}};
}
// 中山北路二段 on both its road numbers (the address named no district).
Fields ZhongshanSection2Anywhere() {
  // Three road numbers and two section numbers, with no district and no zip or post code. A lane
  // or alley on several of them is expected to list every number, and no codes are written.
  return Taipei() + Fields{{"RoadName", u"中山北路"},
                           {"RoadNoList", u"1001,1002,1003"},
                           {"SectionName", u"二段"},
                           {"SectionNoList", u"100102,100202"}};
}

// Twelve characters: 臺北市, 中正區, 重慶南路 and 一段. Every Chongqing text starts with this and continues
// with its rest.
constexpr std::u16string_view kChongqing = u"臺北市中正區重慶南路一段";

// A named lane found only through the numerals whose last character stands
// nowhere in the text.
constexpr std::string_view kExtraRows =
    "INSERT INTO Lane (CityNo, CityAreaNo, RoadNo, SectionNo, LaneNo, LaneName, LaneNumber, "
    "ZipCode, PostCode) VALUES (1, 101, 1020, 102001, 49001, '光復二', NULL, '100', NULL);";

// The extra 光復二 row goes into the suite's database once in SetUpTestSuite, and it is closed once
// after the last case. All lane cases therefore read the same rows.
class MatchLaneTest : public StageTest {
 protected:
  static void SetUpTestSuite() { OpenDatabase(kExtraRows); }
  static void TearDownTestSuite() { CloseDatabase(); }
};

TEST_P(MatchLaneTest, WritesTheLane) {
  // Each case goes to CheckStage with a call of MatchLane on the case's record; the lambda passes
  // on whatever MatchLane returns.
  CheckStage(GetParam(), [](ParseResult& r) { return Parser().MatchLane(r); });
}

// The working text of an address on 重慶南路一段 that continues with rest.
struct Chongqing {
  // The whole working address: kChongqing followed by the rest given to the constructor.
  std::u16string work;
  // Both views become strings before they are joined with +.
  explicit Chongqing(std::u16string_view rest) : work(std::u16string(kChongqing) + std::u16string(rest)) {}
};
const Chongqing kNoLane(u"5號");
// 十 alone reads as 10, the 10巷 row (40002).
const Chongqing kTenLane(u"十巷5號");
// 十 followed by 五 reads as 10 + 5 = 15.
const Chongqing kFifteenLane(u"十五巷5號");
// 二 before 十 multiplies: 2 × 10 = 20.
const Chongqing kTwentyLane(u"二十巷5號");
// 二十三 is 2 × 10 + 3 = 23. This row has no post code, so the expectations for this case list no
// PostCode.
const Chongqing kTwentyThreeLane(u"二十三巷5號");
// A single Chinese digit, 三, gives the same row (40001) as the Arabic 3 of the next text.
const Chongqing kThreeLane(u"三巷5號");
const Chongqing kThreeLaneAscii(u"3巷5號");
// There is no 99巷 row, so only the number, the name and the rest are expected.
const Chongqing kNoSuchLane(u"99巷5號");
// The 巷 comes right after the section with no number before it, and the case expects lane 0.
const Chongqing kMarkerFirst(u"巷5號");
// Twenty digits; the expected number stops at 999999999 instead of growing further.
const Chongqing kAbsurdLane(u"12345678901234567890巷5號");
// No number here: 福德巷 is matched as a name, together with its English name and codes.
const Chongqing kFudeLane(u"福德巷5號");
// 福德巷 also stands inside 新福德巷. The case expects the longer name and its row 40011.
const Chongqing kNewFudeLane(u"新福德巷5號");
// Written with an Arabic 2, this text is matched only through the 光復二 row of kExtraRows. Its last
// character appears nowhere in the text, so Rest stays the whole work.
const Chongqing kNumeralName(u"光復2巷5號");

// clang-format off
const StageCase kLaneCases[] = {
    {"no 巷 after the section: nothing", kNoLane.work, u"5號", ChongqingSection1(Zhongzheng()),
     {}},

    {"12巷5號: a numbered lane with one row gives its codes",
     u"臺北市中山區中山北路二段12巷5號", u"12巷5號", ZhongshanSection2(),
     {{"LaneName", u"12巷"}, {"LaneNumber", u"12"}, {"LaneNoList", u"40020"},
      {"PostCode", u"10455"}, {"Rest", u"5號"}}},

    {"十巷 is 10", kTenLane.work, u"十巷5號", ChongqingSection1(Zhongzheng()),
     {{"LaneName", u"10巷"}, {"LaneNumber", u"10"}, {"LaneNoList", u"40002"},
      {"PostCode", u"10042"}, {"Rest", u"5號"}}},

    {"十五巷 is 15", kFifteenLane.work, u"十五巷5號", ChongqingSection1(Zhongzheng()),
     {{"LaneName", u"15巷"}, {"LaneNumber", u"15"}, {"LaneNoList", u"40003"},
      {"PostCode", u"10043"}, {"Rest", u"5號"}}},

    {"二十巷 is 20", kTwentyLane.work, u"二十巷5號", ChongqingSection1(Zhongzheng()),
     {{"LaneName", u"20巷"}, {"LaneNumber", u"20"}, {"LaneNoList", u"40004"},
      {"PostCode", u"10044"}, {"Rest", u"5號"}}},

    {"二十三巷 is 23; its row has no post code", kTwentyThreeLane.work, u"二十三巷5號",
     ChongqingSection1(Zhongzheng()),
     {{"LaneName", u"23巷"}, {"LaneNumber", u"23"}, {"LaneNoList", u"40005"},
      {"Rest", u"5號"}}},

    {"三巷 is written 3巷", kThreeLane.work, u"三巷5號", ChongqingSection1(Zhongzheng()),
     {{"LaneName", u"3巷"}, {"LaneNumber", u"3"}, {"LaneNoList", u"40001"},
      {"PostCode", u"10041"}, {"Rest", u"5號"}}},

    {"3巷 in Arabic digits", kThreeLaneAscii.work, u"3巷5號", ChongqingSection1(Zhongzheng()),
     {{"LaneName", u"3巷"}, {"LaneNumber", u"3"}, {"LaneNoList", u"40001"},
      {"PostCode", u"10041"}, {"Rest", u"5號"}}},

    {"a numbered lane without a row: number, name and Position only", kNoSuchLane.work,
     u"99巷5號", ChongqingSection1(Zhongzheng()),
     {{"LaneName", u"99巷"}, {"LaneNumber", u"99"}, {"Rest", u"5號"}}},

    {"巷 first in the text: lane 0", kMarkerFirst.work, u"巷5號",
     ChongqingSection1(Zhongzheng()),
     {{"LaneName", u"0巷"}, {"LaneNumber", u"0"}, {"Rest", u"5號"}}},

    {"an absurd digit run stops growing", kAbsurdLane.work, u"12345678901234567890巷5號",
     ChongqingSection1(Zhongzheng()),
     {{"LaneName", u"999999999巷"}, {"LaneNumber", u"999999999"}, {"Rest", u"5號"}}},

    {"one lane number on two road numbers: both numbers, codes stay",
     u"臺北市中山北路二段12巷5弄3號", u"12巷5弄3號", ZhongshanSection2Anywhere(),
     {{"LaneName", u"12巷"}, {"LaneNumber", u"12"}, {"LaneNoList", u"40020,40021"},
      {"Rest", u"5弄3號"}}},

    {"a named lane, with its English name and codes", kFudeLane.work, u"福德巷5號",
     ChongqingSection1(Zhongzheng()),
     {{"LaneName", u"福德巷"}, {"LaneNoList", u"40010"}, {"LaneEnglish", u"Fude Ln."},
      {"PostCode", u"10046"}, {"Rest", u"5號"}}},

    {"a named lane that contains another: the longer wins and gives the district",
     kNewFudeLane.work, u"新福德巷5號", ChongqingSection1(Taipei()),
     {{"LaneName", u"新福德巷"}, {"LaneNoList", u"40011"}, {"CityAreaNo", u"101"},
      {"CityAreaName", u"中正區"}, {"CityAreaEnglish", u"Zhongzheng Dist."},
      {"PostCode", u"100"}, {"Rest", u"5號"}}},

    {"one lane name on two road numbers: both numbers, codes stay",
     u"臺北市中山北路二段雙城巷5號", u"雙城巷5號", ZhongshanSection2Anywhere(),
     {{"LaneName", u"雙城巷"}, {"LaneNoList", u"40022,40023"},
      {"LaneEnglish", u"Shuangcheng Ln."}, {"Rest", u"5號"}}},

    {"a name found only through the numerals whose last character is nowhere: Position 0",
     kNumeralName.work, u"光復2巷5號", ChongqingSection1(Zhongzheng()),
     {{"LaneName", u"光復二"}, {"LaneNoList", u"49001"}, {"Rest", kNumeralName.work}}},

    {"a section list that is no key list runs no statement", kTenLane.work, u"十巷5號",
     ChongqingSection1(Zhongzheng()) + Fields{{"SectionNoList", u"102001 OR 1=1"}}, {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, MatchLaneTest, ::testing::ValuesIn(kLaneCases));

// No extra rows: the alley cases run on the fixture database as it is.
class MatchAlleyTest : public StageTest {
 protected:
  static void SetUpTestSuite() { OpenDatabase(); }
  static void TearDownTestSuite() { CloseDatabase(); }
};

TEST_P(MatchAlleyTest, WritesTheAlley) {
  // Same pattern as the lane test, calling MatchAlley.
  CheckStage(GetParam(), [](ParseResult& r) { return Parser().MatchAlley(r); });
}

// 12巷 of 中山北路二段 on both road numbers.
Fields Lane12Anywhere() {
  // The record as the lane stage leaves it for 12巷 on both road numbers (lane rows 40020 and
  // 40021). An alley is therefore looked for on both lanes.
  return ZhongshanSection2Anywhere() +
         Fields{{"LaneName", u"12巷"}, {"LaneNumber", u"12"}, {"LaneNoList", u"40020,40021"}};
}
// A record after the lane stage on 重慶南路一段 in 中正區. number is empty for a named lane such as 福德巷,
// and no is the lane key list the alley query is given.
Fields ChongqingLane(std::u16string_view name, std::u16string_view number, std::u16string_view no) {
  return ChongqingSection1(Zhongzheng()) + Fields{{"LaneName", name}, {"LaneNumber", number}, {"LaneNoList", no}};
}
// 2弄 under 十五巷 (lane 40003) gives alley row 50010.
const Chongqing kAlley2(u"十五巷2弄3號");
// 二 before 弄 is read as 2 and finds the same row as 2弄.
const Chongqing kAlleyTwo(u"十五巷二弄3號");
// Unlike lanes, 十 before 弄 is not taken as a number. 十弄 is searched as a name, finds no row, and
// the case expects nothing written.
const Chongqing kAlleyTen(u"十五巷十弄3號");
const Chongqing kAlley10(u"十五巷10弄3號");
// A named alley under the named lane 福德巷. The lane is passed with an empty LaneNumber and its key
// 40010.
const Chongqing kRenaiAlley(u"福德巷仁愛弄3號");

// clang-format off
const StageCase kAlleyCases[] = {
    {"no 弄 after the lane: nothing", u"臺北市中山北路二段12巷3號", u"3號", Lane12Anywhere(),
     {}},

    {"an alley on two lanes of the list: both numbers, codes stay",
     u"臺北市中山北路二段12巷5弄3號", u"5弄3號", Lane12Anywhere(),
     {{"AlleyName", u"5弄"}, {"AlleyNumber", u"5"}, {"AlleyNoList", u"50001,50002"},
      {"Rest", u"3號"}}},

    {"a numbered alley with one row gives its codes", kAlley2.work, u"2弄3號",
     ChongqingLane(u"15巷", u"15", u"40003"),
     {{"AlleyName", u"2弄"}, {"AlleyNumber", u"2"}, {"AlleyNoList", u"50010"},
      {"PostCode", u"10049"}, {"Rest", u"3號"}}},

    {"二弄 is written 2弄", kAlleyTwo.work, u"二弄3號", ChongqingLane(u"15巷", u"15", u"40003"),
     {{"AlleyName", u"2弄"}, {"AlleyNumber", u"2"}, {"AlleyNoList", u"50010"},
      {"PostCode", u"10049"}, {"Rest", u"3號"}}},

    {"十弄 is no number for alleys: searched as a name, none found", kAlleyTen.work,
     u"十弄3號", ChongqingLane(u"15巷", u"15", u"40003"), {}},

    {"10弄 is", kAlley10.work, u"10弄3號", ChongqingLane(u"15巷", u"15", u"40003"),
     {{"AlleyName", u"10弄"}, {"AlleyNumber", u"10"}, {"AlleyNoList", u"50011"},
      {"PostCode", u"10050"}, {"Rest", u"3號"}}},

    {"an alley number that none of the lanes has: number, name and Position only",
     u"臺北市中山北路二段12巷2弄3號", u"2弄3號", Lane12Anywhere(),
     {{"AlleyName", u"2弄"}, {"AlleyNumber", u"2"}, {"Rest", u"3號"}}},

    {"a named alley of a named lane", kRenaiAlley.work, u"仁愛弄3號",
     ChongqingLane(u"福德巷", u"", u"40010"),
     {{"AlleyName", u"仁愛弄"}, {"AlleyNoList", u"50012"}, {"AlleyEnglish", u"Ren'ai Aly."},
      {"PostCode", u"10046"}, {"Rest", u"3號"}}},

    {"an alley written without its lane is on six lanes: the list ends at the last number "
     "that fits whole",
     u"高雄市前鎮區成功二路1弄5號", u"1弄5號",
     {{"CityNo", u"5"}, {"CityAreaNo", u"503"}, {"NoFix", u"N"}, {"RoadName", u"成功二路"},
      {"RoadNoList", u"7001"}, {"ZipCode", u"806"}, {"PostCode", u"80652"}},
     {{"AlleyName", u"1弄"}, {"AlleyNumber", u"1"},
      {"AlleyNoList", u"50031,50032,50033,50034,50035"}, {"Rest", u"5號"}}},

    {"a lane list that is no key list runs no statement", kAlley2.work, u"2弄3號",
     ChongqingLane(u"15巷", u"15", u"40003 OR 1=1"), {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, MatchAlleyTest, ::testing::ValuesIn(kAlleyCases));

}  // namespace
}  // namespace qgx::addressparser::test
