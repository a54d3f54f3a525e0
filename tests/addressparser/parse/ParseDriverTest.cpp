// The parse driver with scripted stages: stage order, the retries without
// the district, error codes and results.
#include "addressparser/parse/ParseDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace qgx::addressparser {
namespace {

using Script = std::function<void(ParseResult&, int pass)>;

// Stages that run the script given for them, counting their passes, and
// record the order of the calls.
class ScriptedStages final : public MatchingStages {
 public:
  // Each stage name maps to the script it runs; a stage without one changes nothing in the record.
  std::map<std::string, Script> scripts;
  // Every stage call is appended in order, so a retry shows up as a second run of the same names.
  std::vector<std::string> calls;

  // Each override only routes to Run under a short stage name; the cases' expected call lists use
  // these names.
  bool MatchCityArea(ParseResult& r) override { return Run("city", r); }
  bool MatchVillage(ParseResult& r) override { return Run("village", r); }
  bool MatchNeighbor(ParseResult& r) override { return Run("neighbor", r); }
  bool MatchRoad(ParseResult& r) override { return Run("road", r); }
  bool MatchSection(ParseResult& r) override { return Run("section", r); }
  bool MatchLane(ParseResult& r) override { return Run("lane", r); }
  bool MatchAlley(ParseResult& r) override { return Run("alley", r); }
  bool MatchHouseNumber(ParseResult& r) override { return Run("house", r); }

 private:
  // Run returns true for every stage, so the driver's choices in these tests can only follow from
  // the fields the scripts set or leave empty.
  bool Run(const std::string& stage, ParseResult& r) {
    calls.push_back(stage);
    // The count includes the call just recorded, so the first call of a stage is pass 1 and its
    // call during the retry is pass 2.
    const int pass = static_cast<int>(std::count(calls.begin(), calls.end(), stage));
    auto it = scripts.find(stage);
    if (it != scripts.end()) it->second(r, pass);
    return true;
  }
};

// 臺北市中正區 with the district's code, as the division stage leaves it.
void CityAndDistrict(ParseResult& r, std::u16string_view postCode) {
  // Sets the fields the driver reads after the division stage. A case that passes an empty
  // postCode leaves the district without a code.
  SetField(r.CityNo, u"1");
  SetField(r.CityName, u"臺北市");
  SetField(r.CityAreaNo, u"101");
  SetField(r.CityAreaName, u"中正區");
  SetField(r.CityAreaText, u"中正區");
  SetField(r.NoFix, u"N");
  SetField(r.PostCode, postCode);
  SetField(r.ZipCode, postCode);
  // 6 is the length of 臺北市中正區 in UTF-16 units, so parsing continues just after the district.
  r.Position = 6;
}

// One row of the table: the stage scripts, then what ParseAddressCore must return, the error code
// and post code it must leave, and the exact order of stage calls.
struct DriverCase {
  const char* name;
  std::map<std::string, Script> scripts;
  bool found;
  std::u16string_view errorCode;
  std::u16string_view postCode;
  std::vector<std::string> calls;
};

// Lets googletest print a failing case by its name instead of its bytes.
void PrintTo(const DriverCase& c, std::ostream* os) { *os << c.name; }

class ParseDriverTest : public ::testing::TestWithParam<DriverCase> {};

// The house stage is not in this list; the table adds it only for cases where a road was set.
const std::vector<std::string> kFirstPass = {"city", "village", "neighbor", "road", "section", "lane", "alley"};

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The retry without the district runs again from village, and skips city and neighbor.
const std::vector<std::string> kRetryPass = {"village", "road", "section", "lane", "alley"};

// Writes a road only on the given pass. RoadOnPass(2), for example, finds nothing on the first
// pass and finds the road only during the retry. A non-empty postCode stands for a street-level
// code.
Script RoadOnPass(int wanted, std::u16string_view postCode = u"") {
  return [wanted, postCode](ParseResult& r, int pass) {
    if (pass != wanted) return;
    SetField(r.RoadNoList, u"7");
    SetField(r.RoadName, u"重慶南路");
    if (!postCode.empty()) SetField(r.PostCode, postCode);
  };
}

// Gives the house number's post code on the given pass. A non-empty district stands for the
// district that the number's row names.
Script HouseOnPass(int wanted, std::u16string_view postCode, std::u16string_view district = u"") {
  return [wanted, postCode, district](ParseResult& r, int pass) {
    if (pass != wanted) return;
    SetField(r.PostCode, postCode);
    if (!district.empty()) SetField(r.CityAreaName, district);
  };
}

// The expected outcomes run from "C" with no city, to "B" with only a district or street code
// after a retry, to "A" for a road whose number stays unresolved. A stage that throws gives "D",
// and any post code found before the throw is kept.
const DriverCase kDriverCases[] = {
    {"NoCity", {}, false, u"C", u"", {"city"}},
    {"DistrictCodeOnly",
     {{"city", [](ParseResult& r, int) { CityAndDistrict(r, u"100"); }}},
     true,
     u"B",
     u"100",
     Concat(kFirstPass, kRetryPass)},
    {"DistrictWithoutCode",
     {{"city", [](ParseResult& r, int) { CityAndDistrict(r, u""); }}},
     false,
     u"C",
     u"",
     Concat(kFirstPass, kRetryPass)},
    {"FixedDistrictIsNotDropped",
     {{"city",
       [](ParseResult& r, int) {
         // NoFix "Y" marks a fixed district, so the table expects no retry even though no road was
         // found.
         CityAndDistrict(r, u"302");
         SetField(r.NoFix, u"Y");
       }}},
     true,
     u"B",
     u"302",
     kFirstPass},
    {"CityWithoutDistrictText",
     {{"city",
       [](ParseResult& r, int) {
         // With the district text cleared, there is nothing to remove from the address, so no
         // retry runs and the result stays "C".
         CityAndDistrict(r, u"");
         ClearField(r.CityAreaText);
       }}},
     false,
     u"C",
     u"",
     kFirstPass},
    {"HouseNumberGivesTheCode",
     {{"city", [](ParseResult& r, int) { CityAndDistrict(r, u"100"); }},
      {"road", RoadOnPass(1)},
      {"house", HouseOnPass(1, u"10048")}},
     true,
     u"",
     u"10048",
     Concat(kFirstPass, {"house"})},
    {"StreetCodeStaysWhenTheNumberIsUnknown",
     {{"city", [](ParseResult& r, int) { CityAndDistrict(r, u"100"); }}, {"road", RoadOnPass(1, u"10041")}},
     true,
     u"",
     u"10041",
     Concat(kFirstPass, {"house"})},
    {"NumberUnresolvedWithoutDistrictText",
     {{"city",
       [](ParseResult& r, int) {
         // A road was found but no code came from the district or the number, which the table
         // expects as "A" with no retry.
         CityAndDistrict(r, u"");
         ClearField(r.CityAreaText);
       }},
      {"road", RoadOnPass(1)}},
     false,
     u"A",
     u"",
     Concat(kFirstPass, {"house"})},
    {"RoadFoundOnlyWithoutTheDistrict",
     {{"city", [](ParseResult& r, int) { CityAndDistrict(r, u"100"); }},
      {"road", RoadOnPass(2)},
      {"house", HouseOnPass(1, u"10370", u"大同區")}},
     true,
     u"B",
     u"10370",
     Concat(Concat(kFirstPass, kRetryPass), {"house"})},
    {"NumberFoundOnlyWithoutTheDistrict",
     {{"city", [](ParseResult& r, int) { CityAndDistrict(r, u""); }},
      {"road", RoadOnPass(1)},
      {"house", HouseOnPass(2, u"10370", u"大同區")}},
     true,
     u"B",
     u"10370",
     Concat(Concat(Concat(kFirstPass, {"house"}), kRetryPass), {"house"})},
    {"NumberUnresolvedAfterTheRetry",
     {{"city", [](ParseResult& r, int) { CityAndDistrict(r, u""); }}, {"road", RoadOnPass(1)}},
     false,
     u"A",
     u"",
     Concat(Concat(Concat(kFirstPass, {"house"}), kRetryPass), {"house"})},
    {"FailureKeepsTheCodeFoundBefore",
     {{"city", [](ParseResult& r, int) { CityAndDistrict(r, u"100"); }},
      {"road", [](ParseResult&, int) { throw std::runtime_error("disk I/O error"); }}},
     true,
     u"D",
     u"100",
     {"city", "village", "neighbor", "road"}},
    {"FailureWithoutCode",
     {{"city", [](ParseResult&, int) { throw std::runtime_error("database is locked"); }}},
     false,
     u"D",
     u"",
     {"city"}},
};

// Each case starts from a reset record and the same address. The input address must come back
// unchanged in InputAddress whatever the stages did.
TEST_P(ParseDriverTest, RunsTheStagesAndSetsTheErrorCode) {
  const DriverCase& c = GetParam();
  AddressParser parser;  // no database: only the stages answer
  ScriptedStages stages;
  stages.scripts = c.scripts;
  ParseResult out;
  ResetParseResult(out);
  EXPECT_EQ(ParseAddressCore(parser, stages, u"臺北市中正區重慶南路一段122號", out), c.found);
  EXPECT_EQ(FieldText(out.ErrorCode), c.errorCode);
  EXPECT_EQ(FieldText(out.PostCode), c.postCode);
  EXPECT_EQ(stages.calls, c.calls);
  EXPECT_EQ(FieldText(out.InputAddress), u"臺北市中正區重慶南路一段122號");
}

// The name generator makes each instance carry its case name, which must therefore be a valid
// test-name identifier.
INSTANTIATE_TEST_SUITE_P(Cases, ParseDriverTest, ::testing::ValuesIn(kDriverCases),
                         [](const auto& param) { return std::string(param.param.name); });

// When only the district's code answers, the district is named as it was written, not by its
// canonical name.
TEST(ParseDriverRetryTest, DistrictOnlyCodeNamesTheDistrictAsWritten) {
  AddressParser parser;
  ScriptedStages stages;
  stages.scripts["city"] = [](ParseResult& r, int) {
    CityAndDistrict(r, u"100");
    SetField(r.CityAreaText, u"中正");  // matched through an alternative name
  };
  ParseResult out;
  ParseAddressCore(parser, stages, u"臺北市中正重慶南路", out);
  EXPECT_EQ(FieldText(out.CityAreaName), u"中正");
  EXPECT_EQ(FieldText(out.FullAddress), u"100臺北市中正號");
}

// The village consumed text without finding a code, so the road stage must still start at 6. The
// retry starts at 3, the length of 臺北市.
TEST(ParseDriverRetryTest, VillageWithoutCodeGivesBackThePosition) {
  AddressParser parser;
  ScriptedStages stages;
  std::vector<std::int32_t> roadPositions;
  stages.scripts["city"] = [](ParseResult& r, int) { CityAndDistrict(r, u"100"); };
  stages.scripts["village"] = [](ParseResult& r, int pass) {
    if (pass == 1) r.Position = 10;  // consumed text but found no code
  };
  stages.scripts["road"] = [&](ParseResult& r, int) { roadPositions.push_back(r.Position); };
  ParseResult out;
  ParseAddressCore(parser, stages, u"臺北市中正區光明里重慶南路", out);
  ASSERT_EQ(roadPositions.size(), 2u);
  EXPECT_EQ(roadPositions[0], 6);
  // The retry starts after the last character of the city name.
  EXPECT_EQ(roadPositions[1], 3);
}

// PrepareRetryWithoutDistrict is exercised directly here. Every 中正區 is removed, leaving 臺北市重慶南路1號.
// The district's number and name are cleared, the text stays for later reference, and Position 3
// points just past 臺北市.
TEST(ParseDriverRetryTest, RetryRemovesEveryOccurrenceOfTheDistrictText) {
  ParseResult r;
  ResetParseResult(r);
  SetField(r.WorkAddress, u"臺北市中正區中正區重慶南路中正區1號");
  SetField(r.CityName, u"臺北市");
  SetField(r.CityAreaText, u"中正區");
  SetField(r.CityAreaNo, u"101");
  SetField(r.CityAreaName, u"中正區");
  PrepareRetryWithoutDistrict(r);
  EXPECT_EQ(FieldText(r.WorkAddress), u"臺北市重慶南路1號");
  EXPECT_TRUE(IsEmpty(r.CityAreaNo));
  EXPECT_TRUE(IsEmpty(r.CityAreaName));
  EXPECT_EQ(FieldText(r.CityAreaText), u"中正區");
  EXPECT_EQ(r.Position, 3);

  // A city name that is not found in the work address puts the position back to 0.
  SetField(r.CityName, u"嘉義縣");  // 縣 does not occur in the text
  PrepareRetryWithoutDistrict(r);
  EXPECT_EQ(r.Position, 0);
}

}  // namespace
}  // namespace qgx::addressparser
