// The "Access" kind, which has no driver here: each stage runs on a
// recording connection that answers from a script. A case gives the record
// as the earlier stages left it, the rows the database answers, the
// statements with their bound values the stage must send, in order, and
// the fields the stage must write.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "addressparser/RecordingOdbcConnection.h"
#include "addressparser/StageCases.h"

namespace qgx::addressparser::test {
namespace {

using Stage = std::function<bool(AddressParser&, ParseResult&)>;

// One table row of the parameterised test: the stage's case, the stage to run, the scripted
// answers of the database and the calls the stage must make. Each reply pairs a piece of statement
// text, which appears in the statement it answers, with the rows to return. In several cases the
// replies are listed in another order than the calls, so the list of replies does not give the
// order in which statements are sent.
struct AccessCase {
  // Name, full address, the text still to parse, the fields the earlier stages left and the fields
  // the stage must write.
  StageCase stage;
  Stage run;
  // Replies stay in the script for the whole run; a statement with no reply here answers with
  // whatever the script gives by default.
  std::vector<OdbcScript::Reply> replies;
  // Expected calls in the order they are sent: the kind of call ("Query" or "HasRows"), the exact
  // statement text and each bound value as written into the record, text quoted, numbers bare.
  std::vector<RecordedCall> calls;
};

// Googletest prints a parameter with PrintTo when a case fails or is listed; printing just the
// stage name keeps that output short instead of dumping the whole struct.
void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.stage.name; }

// A parser on a recording connection of kind.
struct RecordingParser {
  // Shared between the test, which fills replies and reads calls afterwards, and the connection,
  // which reads replies and records calls, so both keep it alive for as long as either needs it.
  std::shared_ptr<OdbcScript> script = std::make_shared<OdbcScript>();
  AddressParser parser;

  // Access is the default kind; the kind given here is handed to the recording connection.
  explicit RecordingParser(DatabaseKind kind = DatabaseKind::Access) {
    // The parser owns the connection from here on; the test reaches it only through script.
    parser.AttachOdbc(std::make_unique<RecordingOdbcConnection>(kind, script));
  }
};

// One instance per entry of Cases(), named after the case.
class AccessKindStagesTest : public ::testing::TestWithParam<AccessCase> {};

// A stage must do both: write exactly its fields and send exactly its statements, in order and
// with their bound values.
TEST_P(AccessKindStagesTest, SendsItsStatementsAndWritesItsFields) {
  const AccessCase& c = GetParam();
  RecordingParser access;
  // Replies are set before the stage runs, so every statement it sends meets the scripted rows.
  access.script->replies = c.replies;
  // CheckStage gets the stage case and a call that runs this case's stage on the recording parser
  // with the record it prepared.
  CheckStage(c.stage, [&](ParseResult& r) { return c.run(access.parser, r); });
  // Compared as a whole sequence: an extra, missing or reordered statement, a changed space in its
  // text or a different bound value fails the case.
  EXPECT_EQ(access.script->calls, c.calls);
}

// Each of these wraps one matching method so that a case can name the stage it tests.
const Stage kCityArea = [](AddressParser& p, ParseResult& r) { return p.MatchCityArea(r); };
const Stage kVillage = [](AddressParser& p, ParseResult& r) { return p.MatchVillage(r); };
const Stage kNeighbor = [](AddressParser& p, ParseResult& r) { return p.MatchNeighbor(r); };
const Stage kRoad = [](AddressParser& p, ParseResult& r) { return p.MatchRoad(r); };
const Stage kSection = [](AddressParser& p, ParseResult& r) { return p.MatchSection(r); };
const Stage kLane = [](AddressParser& p, ParseResult& r) { return p.MatchLane(r); };
const Stage kAlley = [](AddressParser& p, ParseResult& r) { return p.MatchAlley(r); };
const Stage kHouseNumber = [](AddressParser& p, ParseResult& r) { return p.MatchHouseNumber(r); };

// Record of a parse that has already matched Taipei; later helpers add to it, so a case states
// only what its own stage needs before it.
Fields Taipei() { return {{"CityNo", u"1"}, {"CityName", u"臺北市"}, {"NoFix", u"N"}}; }
// Taipei plus the district Zhongzheng, as the district stage leaves it.
Fields Zhongzheng() {
  return Taipei() + Fields{{"CityAreaNo", u"101"}, {"CityAreaName", u"中正區"}, {"CityAreaText", u"中正區"}};
}
// Adds a road and a section so that the lane and alley stages have the RoadNoList and
// SectionNoList they bind into their IN lists.
Fields ChongqingSection1() {
  return Zhongzheng() + Fields{{"RoadName", u"重慶南路"},
                               {"RoadNoList", u"1020"},
                               {"SectionName", u"一段"},
                               {"SectionNoList", u"102001"}};
}

// Rows of statement 8 (LookupCityArea): name, English name, post code, zip code.
OdbcScript::Reply DistrictLookup(const char* name, const char* code) {
  // Four columns in statement order; the same code fills both post code and zip code, and the
  // English name is NULL, so a case that uses this lookup writes no district English name.
  return {"FROM CityArea", MakeRows(4, {{name, std::nullopt, code, code}})};
}

std::vector<AccessCase> Cases() {
  return {
      {{"CityAndDistrict",
        u"臺北市中正區重慶南路",
        u"臺北市中正區重慶南路",
        {},
        {{"CityName", u"臺北市"},
         {"CityNo", u"1"},
         {"NoFix", u"N"},
         {"CityAreaName", u"中正區"},
         {"CityAreaNo", u"101"},
         {"CityAreaText", u"中正區"},
         {"CityAreaEnglish", u"Zhongzheng Dist."},
         {"ZipCode", u"100"},
         {"PostCode", u"100"},
         {"Rest", u"重慶南路"}}},
       kCityArea,
       {{"From City Left", MakeRows(5, {{"臺北市", "1", std::nullopt, std::nullopt, "N"}})},
        {"From CityArea", MakeRows(6, {{"中正區", "101", "Zhongzheng Dist.", "100", "100", "1"}})}},
       {{"Query",
         "Select CityName, CityNo, EnglishSentence, PostCode,NoFix From City Left Join "
         "[Translation] TL ON City.CityName = TL.ChineseSentence WHERE Instr(?, "
         "RTrim(CityName)) > 0",
         {"'臺北市中正區重慶南路'"}},
        {"Query",
         "Select CityAreaName, CityAreaNo, EnglishSentence, ZipCode, PostCode, CityNo From "
         "CityArea Left Join [Translation] TL ON CityArea.CityAreaName = TL.ChineseSentence "
         "WHERE CityNo = ? AND Instr(?, RTrim(CityAreaName)) > 0",
         {"1", "'中正區重慶南路'"}}}},
      {{"VillageFixesTheDistrict",
        u"臺北市光明里5鄰中山路",
        u"光明里5鄰中山路",
        Taipei(),
        {{"VillageName", u"光明里"},
         {"VillageNo", u"10101"},
         {"ZipCode", u"100"},
         {"PostCode", u"100"},
         {"CityAreaNo", u"101"},
         {"CityAreaName", u"中正區"},
         {"Rest", u"5鄰中山路"}}},
       kVillage,
       {{"From Village", MakeRows(5, {{"光明里", "10101", "100", "10050", "101"}})}, DistrictLookup("中正區", "100")},
       {{"Query",
         "Select VillageName, VillageNo, ZipCode, PostCode, CityAreaNo From Village Where "
         "CityNo = ? AND Instr(?, RTrim(VillageName)) > 0",
         {"1", "'光明里5鄰中山路'"}},
        {"Query",
         "SELECT CityAreaName, EnglishSentence, PostCode, ZipCode FROM CityArea Left Join "
         "[Translation] TL ON CityArea.CityAreaName = TL.ChineseSentence WHERE CityNo = ? AND "
         "CityAreaNo = ? AND NoFix<>'Y' ",
         {"1", "101"}}}},
      {{"Neighbourhood",
        u"臺北市中正區光明里5鄰中山路",
        u"5鄰中山路",
        Zhongzheng() + Fields{{"VillageNo", u"10101"}},
        {{"NeighborNumber", u"5"},
         {"NeighborNo", u"3"},
         {"PostCode", u"10051"},
         {"ZipCode", u"100"},
         {"Rest", u"中山路"}}},
       kNeighbor,
       {{"From Neighbor", MakeRows(3, {{"3", "10051", "100"}})}},
       {{"Query",
         "Select NeighborNo, PostCode, ZipCode From Neighbor Where CityNo = ? AND CityAreaNo "
         "=? AND VillageNo =? AND (Flag Mod 16 = 0 or Flag Mod 16 = 1 AND ? <= number1 or "
         "Flag Mod 16 = 2 and ? >= Number1 or Flag Mod 16 = 4 and ? Between Number1 AND "
         "Number2 or Flag Mod 16 = 8) AND (Flag\\16 = 0 or Flag\\16 = 1 and ?  Mod  2 = 1 or "
         "Flag\\16=2 and ?  Mod 2 = 0) ",
         {"1", "101", "'10101'", "5", "5", "5", "5", "5"}}}},
      {{"RoadLongestName",
        u"臺北市中山北路一段",
        u"中山北路一段",
        Taipei(),
        {{"RoadName", u"中山北路"},
         {"RoadNoList", u"1001"},
         {"RoadEnglish", u"Zhongshan N. Rd."},
         {"ZipCode", u"104"},
         {"PostCode", u"104"},
         {"CityAreaNo", u"103"},
         {"CityAreaName", u"中山區"},
         {"Rest", u"一段"}}},
       kRoad,
       {{"Select Max", MakeRows(6, {{"中山北路", "1001", "Zhongshan N. Rd.", "104", "10491", "103"}})},
        {"Len(RoadName) <>", MakeRows(1, {{"1"}})},
        DistrictLookup("中山區", "104"),
        {"From Road", MakeRows(6, {{"中山北路", "1001", "Zhongshan N. Rd.", "104", "10491", "103"},
                                   {"中山", "1010", std::nullopt, "104", "10444", "103"}})}},
       {{"Query",
         "Select RoadName, RoadNo, EnglishSentence, ZipCode, PostCode, CityAreaNo From Road "
         "Left Join [Translation] TL ON Road.RoadName = TL.ChineseSentence Where CityNo =? "
         "AND Instr(?, RTrim(RoadName)) > 0",
         {"1", "'中山北路一段'"}},
        {"HasRows",
         "Select RoadName, RoadNo, EnglishSentence, ZipCode, PostCode, CityAreaNo From Road "
         "Left Join [Translation] TL ON Road.RoadName = TL.ChineseSentence Where CityNo =? "
         "AND Len(RoadName) <> ? AND Instr(?, RTrim(RoadName)) > 0",
         {"1", "4", "'中山北路一段'"}},
        {"Query",
         "Select RoadName, RoadNo, EnglishSentence, ZipCode, PostCode, CityAreaNo From Road "
         "Left Join [Translation] TL ON Road.RoadName = TL.ChineseSentence Where CityNo = ? "
         "AND Instr(?, RTrim(RoadName)) > 0 AND Len(RTrim(RoadName)) = (Select Max(A.NameLen) "
         "From (Select Len(RTrim(RoadName)) As NameLen From Road Where CityNo = ? AND "
         "Instr(?, RTrim(RoadName)) > 0 Group By RoadName) A)",
         {"1", "'中山北路一段'", "1", "'中山北路一段'"}},
        {"Query",
         "SELECT CityAreaName, EnglishSentence, PostCode, ZipCode FROM CityArea Left Join "
         "[Translation] TL ON CityArea.CityAreaName = TL.ChineseSentence WHERE CityNo = ? AND "
         "CityAreaNo = ? AND NoFix<>'Y' ",
         {"1", "103"}}}},
      {{"RoadInSeveralDistricts",
        u"臺北市中山北路5號",
        u"中山北路5號",
        Taipei(),
        {{"RoadName", u"中山北路"},
         {"RoadNoList", u"1001,1002"},
         {"ZipCode", u"103"},
         {"PostCode", u"104"},
         {"CityAreaNo", u"103"},
         {"CityAreaName", u"中山區"},
         {"Rest", u"5號"}}},
       kRoad,
       {DistrictLookup("中山區", "104"),
        {"Len(RoadName) <>", QueryRows()},
        {"From Road", MakeRows(6, {{"中山北路", "1001", std::nullopt, "104", "10491", "103"},
                                   {"中山北路", "1002", std::nullopt, "103", std::nullopt, "102"}})}},
       {{"Query",
         "Select RoadName, RoadNo, EnglishSentence, ZipCode, PostCode, CityAreaNo From Road "
         "Left Join [Translation] TL ON Road.RoadName = TL.ChineseSentence Where CityNo =? "
         "AND Instr(?, RTrim(RoadName)) > 0",
         {"1", "'中山北路五號'"}},
        {"HasRows",
         "Select RoadName, RoadNo, EnglishSentence, ZipCode, PostCode, CityAreaNo From Road "
         "Left Join [Translation] TL ON Road.RoadName = TL.ChineseSentence Where CityNo =? "
         "AND Len(RoadName) <> ? AND Instr(?, RTrim(RoadName)) > 0",
         {"1", "4", "'中山北路五號'"}},
        {"Query",
         "SELECT CityAreaName, EnglishSentence, PostCode, ZipCode FROM CityArea Left Join "
         "[Translation] TL ON CityArea.CityAreaName = TL.ChineseSentence WHERE CityNo = ? AND "
         "CityAreaNo = ? AND NoFix<>'Y' ",
         {"1", "103"}}}},
      {{"RoadLongestNamesOfACityThatKeepsItsDistrict",
        u"新竹縣竹北市光明六路東一段",
        u"光明六路東一段",
        {{"CityNo", u"8"},
         {"CityName", u"新竹縣"},
         {"NoFix", u"Y"},
         {"CityAreaNo", u"801"},
         {"CityAreaName", u"竹北市"},
         {"CityAreaText", u"竹北市"}},
        {{"RoadName", u"光明六路東"}, {"RoadNoList", u"8007,8009"}, {"Rest", u"一段"}}},
       kRoad,
       {{"Select Max", MakeRows(6, {{"光明六路東", "8007", std::nullopt, "302", std::nullopt, "801"},
                                    {"光明六路東", "8009", std::nullopt, "302", "30265", "801"}})},
        {"Len(RoadName) <>", MakeRows(1, {{"1"}})},
        {"From Road", MakeRows(6, {{"光明六路", "8003", std::nullopt, "302", "30263", "801"},
                                   {"光明六路東", "8007", std::nullopt, "302", std::nullopt, "801"}})}},
       {{"Query",
         "Select RoadName, RoadNo, EnglishSentence, ZipCode, PostCode, CityAreaNo From Road "
         "Left Join [Translation] TL ON Road.RoadName = TL.ChineseSentence Where CityNo =? "
         "AND CityAreaNo =? AND Instr(?, RTrim(RoadName)) > 0",
         {"8", "801", "'光明六路東一段'"}},
        {"HasRows",
         "Select RoadName, RoadNo, EnglishSentence, ZipCode, PostCode, CityAreaNo From Road "
         "Left Join [Translation] TL ON Road.RoadName = TL.ChineseSentence Where CityNo =? "
         "AND CityAreaNo =? AND Len(RoadName) <> ? AND Instr(?, RTrim(RoadName)) > 0",
         {"8", "801", "4", "'光明六路東一段'"}},
        {"Query",
         "Select RoadName, RoadNo, EnglishSentence, ZipCode, PostCode, CityAreaNo From Road "
         "Left Join [Translation] TL ON Road.RoadName = TL.ChineseSentence Where CityNo = ? "
         "AND CityAreaNo=? AND Instr(?, RTrim(RoadName)) > 0 AND Len(RTrim(RoadName)) = "
         "(Select Max(A.NameLen) From (Select Len(RTrim(RoadName)) As NameLen From Road Where "
         "CityNo = ? AND CityAreaNo=? AND Instr(?, RTrim(RoadName)) > 0 Group By RoadName) A)",
         {"8", "801", "'光明六路東一段'", "8", "801", "'光明六路東一段'"}}}},
      {{"SectionLongestNameByLength",
        u"臺中市西屯區臺灣大道十一段5號",
        u"十一段5號",
        {{"CityNo", u"3"}, {"CityAreaNo", u"306"}, {"RoadNoList", u"3011,3012"}},
        {{"SectionName", u"十一段"},
         {"SectionNoList", u"301111"},
         {"SectionEnglish", u"Sec. 11"},
         {"ZipCode", u"407"},
         {"PostCode", u"40760"},
         {"Rest", u"5號"}}},
       kSection,
       {{"= ?", MakeRows(6, {{"十一段", "301111", "Sec. 11", "407", "40760", "306"}})},
        {"From [Section]", MakeRows(6, {{"一段", "301101", "Sec. 1", "407", "40755", "306"},
                                        {"十一段", "301111", "Sec. 11", "407", "40760", "306"}})}},
       {{"Query",
         "Select SectionName, SectionNo, EnglishSentence, ZipCode, PostCode, CityAreaNo From "
         "[Section] Left Join [Translation] TL ON [Section].SectionName = TL.ChineseSentence "
         "Where CityNo =? AND CityAreaNo =? AND RoadNo IN (?,?) AND Instr(?, "
         "RTrim(SectionName)) > 0",
         {"3", "306", "3011", "3012", "'十一段五號'"}},
        {"Query",
         "Select SectionName, SectionNo, EnglishSentence, ZipCode, PostCode, CityAreaNo From "
         "[Section] Left Join [Translation] TL ON [Section].SectionName = TL.ChineseSentence "
         "Where CityNo =? AND CityAreaNo =? AND RoadNo IN (?,?) AND Instr(?, "
         "RTrim(SectionName)) > 0 AND Len(RTrim(SectionName)) = ?",
         {"3", "306", "3011", "3012", "'十一段五號'", "3"}}}},
      {{"NumberedLane",
        u"臺北市中正區重慶南路一段15巷10弄2號",
        u"15巷10弄2號",
        ChongqingSection1(),
        {{"LaneName", u"15巷"},
         {"LaneNumber", u"15"},
         {"LaneNoList", u"40003"},
         {"PostCode", u"10043"},
         {"ZipCode", u"100"},
         {"Rest", u"10弄2號"}}},
       kLane,
       {{"FROM Lane", MakeRows(4, {{"40003", "10043", "100", "101"}})}},
       {{"Query",
         "SELECT LaneNo, PostCode, ZipCode, CityAreaNo FROM Lane WHERE CityNo=? AND "
         "CityAreaNo=? AND RoadNo IN (?) AND SectionNo IN ( ?) AND LaneNumber = ?",
         {"1", "101", "1020", "102001", "15"}}}},
      {{"NamedLaneLongestName",
        u"臺北市中正區重慶南路一段新福德巷3號",
        u"新福德巷3號",
        ChongqingSection1(),
        {{"LaneName", u"新福德巷"}, {"LaneNoList", u"40011"}, {"ZipCode", u"100"}, {"Rest", u"3號"}}},
       kLane,
       {{"Select Max", MakeRows(6, {{"新福德巷", "40011", std::nullopt, "100", std::nullopt, "101"}})},
        {"Len(LaneName) <>", MakeRows(1, {{"1"}})},
        {"From Lane", MakeRows(7, {{"福德巷", "40010", "Fude Ln.", "100", "10046", "1", "101"},
                                   {"新福德巷", "40011", std::nullopt, "100", std::nullopt, "1", "101"}})}},
       {{"Query",
         "Select LaneName, LaneNo, EnglishSentence, ZipCode, PostCode, CityNo, CityAreaNo "
         "From Lane Left Join [Translation] TL ON Lane.LaneName=TL.ChineseSentence Where "
         "CityNo =? AND CityAreaNo =? AND RoadNo IN (?) AND SectionNo IN (?)  AND Instr(?, "
         "RTrim(LaneName)) > 0 ",
         {"1", "101", "1020", "102001", "'新福德巷三號'"}},
        {"HasRows",
         "Select LaneName, LaneNo, EnglishSentence, ZipCode, PostCode, CityNo, CityAreaNo "
         "From Lane Left Join [Translation] TL ON Lane.LaneName=TL.ChineseSentence Where "
         "CityNo =? AND CityAreaNo =? AND RoadNo IN (?) AND SectionNo IN (?) AND "
         "Len(LaneName) <> ? AND Instr(?, RTrim(LaneName)) > 0 ",
         {"1", "101", "1020", "102001", "3", "'新福德巷三號'"}},
        {"Query",
         "Select LaneName, LaneNo, EnglishSentence, ZipCode, PostCode, CityAreaNo From Lane "
         "Left Join [Translation] TL ON Lane.LaneName=TL.ChineseSentence Where CityNo = ? AND "
         "CityAreaNo =? AND RoadNo IN (?) AND SectionNo IN (?)  AND Instr(?, RTrim(LaneName)) "
         "> 0 AND Len(RTrim(LaneName)) = (Select Max(A.NameLen) From (Select "
         "Len(RTrim(LaneName)) As NameLen From Lane Where CityNo = ? AND CityAreaNo =? AND "
         "RoadNo IN (?) AND SectionNo IN (?)  AND Instr(?, RTrim(LaneName)) > 0 Group By "
         "LaneName) A)",
         {"1", "101", "1020", "102001", "'新福德巷三號'", "1", "101", "1020", "102001", "'新福德巷三號'"}}}},
      {{"NumberedAlley",
        u"臺北市中正區重慶南路一段15巷10弄2號",
        u"10弄2號",
        ChongqingSection1() + Fields{{"LaneName", u"15巷"}, {"LaneNumber", u"15"}, {"LaneNoList", u"40003"}},
        {{"AlleyName", u"10弄"},
         {"AlleyNumber", u"10"},
         {"AlleyNoList", u"50011"},
         {"PostCode", u"10050"},
         {"ZipCode", u"100"},
         {"Rest", u"2號"}}},
       kAlley,
       {{"FROM Alley", MakeRows(4, {{"50011", "10050", "100", "101"}})}},
       {{"Query",
         "SELECT AlleyNo, PostCode, ZipCode, CityAreaNo FROM Alley WHERE CityNo=? AND "
         "CityAreaNo=? AND SectionNo IN ( ?) AND RoadNo IN (?) AND LaneNo IN (?) AND "
         "AlleyNumber = ?",
         {"1", "101", "102001", "1020", "40003", "10"}}}},
      {{"HouseNumberRangesNarrowedByDash",
        u"臺北市信義區通化街5之1號",
        u"5之1號",
        Taipei() + Fields{{"CityAreaNo", u"105"}, {"RoadNoList", u"1599"}},
        {{"Number", u"5"},
         {"NumberDash", u"1"},
         {"PostCode", u"11005"},
         {"ZipCode", u"110"},
         {"CityAreaNo", u"105"},
         {"CityAreaName", u"信義區"}}},
       kHouseNumber,
       {{"sectionno is null and  NumberDash1 is not null AND",
         MakeRows(8, {{"11005", "110", "2", "5", "1", "105", "信義區", std::nullopt}})},
        {"FROM AddressNumber", MakeRows(8, {{"11004", "110", "4", "1", std::nullopt, "105", "信義區", std::nullopt},
                                            {"11005", "110", "2", "5", "1", "105", "信義區", std::nullopt}})}},
       {{"Query",
         "SELECT A.PostCode, A.ZipCode, Flag Mod 16 As Remainder, Number1, NumberDash1, "
         "A.CityAreaNo, C.CityAreaName,A.SectionNo FROM AddressNumber A INNER Join CityArea C "
         "ON A.CityAreaNo = C.CityAreaNo WHERE A.CityNo=? AND A.CityAreaNo=? AND RoadNo IN "
         "(?) AND SectionNo IS Null AND LaneNo IS Null  AND AlleyNo IS Null AND (Flag Mod 16 "
         "= 0 or Flag Mod 16 = 1 AND ? <= Number1*1000 + IIf(NumberDash1 is null, 999, "
         "NumberDash1) or Flag Mod 16 = 2 AND ? >= Number1*1000 + IIf(NumberDash1 is null, 0, "
         "NumberDash1) or Flag Mod 16 = 4 AND ? Between Number1*1000 + IIf(NumberDash1 is "
         "null, 0, NumberDash1) AND Number2*1000 + IIf(NumberDash2 is null, 999, NumberDash2) "
         "or Flag Mod 16 = 8) AND (Flag\\16 = 0 or Flag\\16 = 1 and ? Mod 2 = 1 or Flag\\16=2 "
         "and ? Mod 2 = 0) Order by A.AddressNo",
         {"1", "105", "1599", "5001", "5001", "5001", "5", "5"}},
        {"Query",
         "SELECT A.PostCode, A.ZipCode, Flag Mod 16 As Remainder, Number1, NumberDash1, "
         "A.CityAreaNo, C.CityAreaName,A.SectionNo FROM AddressNumber A INNER Join CityArea C "
         "ON A.CityAreaNo = C.CityAreaNo WHERE sectionno is null and  NumberDash1 is not null "
         "AND A.CityNo=? AND A.CityAreaNo=? AND RoadNo IN (?) AND SectionNo IS Null AND "
         "LaneNo IS Null  AND AlleyNo IS Null AND (Flag Mod 16 = 0 or Flag Mod 16 = 1 AND ? "
         "<= Number1*1000 + IIf(NumberDash1 is null, 999, NumberDash1) or Flag Mod 16 = 2 AND "
         "? >= Number1*1000 + IIf(NumberDash1 is null, 0, NumberDash1) or Flag Mod 16 = 4 AND "
         "? Between Number1*1000 + IIf(NumberDash1 is null, 0, NumberDash1) AND Number2*1000 "
         "+ IIf(NumberDash2 is null, 999, NumberDash2) or Flag Mod 16 = 8) AND (Flag\\16 = 0 "
         "or Flag\\16 = 1 and ? Mod 2 = 1 or Flag\\16=2 and ? Mod 2 = 0) Order by A.AddressNo",
         {"1", "105", "1599", "5001", "5001", "5001", "5", "5"}}}},
  };
}

// Each case becomes its own test named after its stage case, so the names must be unique and made
// only of letters, digits and underscores, as googletest requires.
INSTANTIATE_TEST_SUITE_P(Cases, AccessKindStagesTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<AccessCase>& param) {
                           // The name is copied out of the parameter because googletest keeps the
                           // returned string after the parameter info is gone.
                           return std::string(param.param.stage.name);
                         });

}  // namespace
}  // namespace qgx::addressparser::test
