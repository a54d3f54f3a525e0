// The postal-code directory converter, on a handful of real directory lines
// (tests/fixtures/postdirectory/directory-sample.csv): the address-number rows
// each rule becomes, the street units and their codes, the numbers that the
// parser's range query finds, the rules left out, and the check cases.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Sqlite.h"
#include "support/FileText.h"

namespace {

using qgx::platform::sqlite::Database;
using qgx::platform::sqlite::OpenMode;
using qgx::platform::sqlite::Statement;

// Build-defined output folders: the converted sample, a second conversion that the last test
// compares file by file with the first, and a conversion with the character variants kept apart.
const std::string kSample = QGX_SAMPLE_DIR;
const std::string kReseeded = QGX_SAMPLE_RESEEDED_DIR;
const std::string kVariantsApart = QGX_VARIANTS_APART_DIR;
// Stands for an expected SQL NULL in the numeric columns of the tables below.
constexpr std::optional<int> kNull = std::nullopt;

// Turns SQL NULL into the text "<null>", so the expected tables can name a missing name or code as
// a plain string.
std::string Text(const Statement& st, int column) { return st.ColumnTextOrNull(column).value_or("<null>"); }

// Turns SQL NULL into nullopt, so it compares equal to kNull; any other value is narrowed from
// 64-bit to int.
std::optional<int> Number(const Statement& st, int column) {
  if (st.IsNull(column)) return std::nullopt;
  return static_cast<int>(st.ColumnInt64(column));
}

using qgx::test::ReadFile;

// Rows of a TSV file with a header line, split at tabs.
std::vector<std::vector<std::string>> ReadTsv(const std::string& path) {
  // If the file cannot be opened, the first getline fails and the result is empty.
  std::ifstream in(path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  // Drops the header line.
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    std::string field;
    while (std::getline(split, field, '\t')) fields.push_back(field);
    // Splitting at tabs gives no empty field after a final tab, so "a\tb\t" would yield only two
    // fields; the empty last field is added here to keep the column count.
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    // An empty line is kept as a row with no fields, which the size checks in the tests then
    // reject.
    rows.push_back(fields);
  }
  return rows;
}

// Every test in this fixture reads the converted sample database.
class PostDirectoryConverterTest : public ::testing::Test {
 protected:
  // Opened read-only, so no test can change what the others read.
  Database db_ = Database::Open(kSample + "/address.sqlite", OpenMode::ReadOnly);
};

// One AddressNumber row as the first test expects it, in AddressNo order.
struct ExpectedRow {
  const char* district;
  const char* road;
  const char* section;  // nullptr: none
  // As with section, nullptr means the row has none, which the LEFT JOIN returns as NULL.
  const char* lane;
  const char* alley;
  // Packs the kind of range in Flag%16 (0 all, 1 up to, 2 from, 4 between, 8 any) and the side in
  // Flag/16 (0 both, 1 odd, 2 even), as the range query reads it; for example, 17 is the odd side
  // up to Number1.
  int flag;
  // A sub-number of kNull means none was given, and the range query treats it as open (0 at a
  // lower bound, 999 at an upper one).
  std::optional<int> number1, dash1, number2, dash2;
  const char* postCode;
  const char* zipCode;
};

// The rows are listed in AddressNo order, so the test also checks the order in which the converter
// numbers them.
TEST_F(PostDirectoryConverterTest, EachRuleBecomesTheRowsOfTheNumbersItKeeps) {
  const ExpectedRow expected[] = {
      // line 2: 一心路 全
      {"北投區", "一心路", nullptr, nullptr, nullptr, 0, kNull, kNull, kNull, kNull, "11201", "112"},
      // lines 3-8: 一江街, odd and even sides, 以下 / 至 / 以上 (a bound takes its sub-numbers)
      {"中山區", "一江街", nullptr, nullptr, nullptr, 17, 19, kNull, kNull, kNull, "10409", "104"},
      {"中山區", "一江街", nullptr, nullptr, nullptr, 20, 21, kNull, 39, kNull, "10409", "104"},
      {"中山區", "一江街", nullptr, nullptr, nullptr, 18, 41, kNull, kNull, kNull, "10408", "104"},
      {"中山區", "一江街", nullptr, nullptr, nullptr, 33, 18, kNull, kNull, kNull, "10409", "104"},
      {"中山區", "一江街", nullptr, nullptr, nullptr, 36, 20, kNull, 48, kNull, "10409", "104"},
      {"中山區", "一江街", nullptr, nullptr, nullptr, 34, 50, kNull, kNull, kNull, "10408", "104"},
      {"文山區", "一壽街", nullptr, nullptr, nullptr, 0, kNull, kNull, kNull, kNull, "11601", "116"},
      {"北投區", "一德街", nullptr, nullptr, nullptr, 0, kNull, kNull, kNull, kNull, "11205", "112"},
      {"北投區", "七星街", nullptr, nullptr, nullptr, 0, kNull, kNull, kNull, kNull, "11202", "112"},
      // lines 12-13: 23號 is an exception inside 全: it keeps 23 itself, 全 keeps the rest
      {"中正區", "八德路", "一段", nullptr, nullptr, 4, 23, kNull, 23, 0, "10041", "100"},
      {"中正區", "八德路", "一段", nullptr, nullptr, 1, 22, kNull, kNull, kNull, "10001", "100"},
      {"中正區", "八德路", "一段", nullptr, nullptr, 2, 23, 1, kNull, kNull, "10001", "100"},
      // line 14: 連 342號至 342之1號
      {"松山區", "八德路", "二段", nullptr, nullptr, 4, 342, kNull, 342, 1, "10540", "105"},
      // lines 15-16: a floor rule keeps its whole range, over the rule of the other floors
      {"松山區", "八德路", "二段", nullptr, nullptr, 36, 374, kNull, 380, kNull, "10540", "105"},
      {"松山區", "八德路", "二段", nullptr, nullptr, 36, 368, kNull, 380, kNull, "10504", "105"},
      // lines 17-19: a numbered lane, odd side, even side up to 14, an alley of the lane
      {"松山區", "八德路", "二段", "四百一十巷", nullptr, 16, kNull, kNull, kNull, kNull, "10504", "105"},
      {"松山區", "八德路", "二段", "四百一十巷", nullptr, 33, 14, kNull, kNull, kNull, "10504", "105"},
      {"松山區", "八德路", "二段", "四百一十巷", "十六弄", 0, kNull, kNull, kNull, kNull, "10504", "105"},
      // lines 20-21: a named lane written into the road text
      {"北投區", "大屯路", nullptr, nullptr, nullptr, 0, kNull, kNull, kNull, kNull, "11200", "112"},
      {"北投區", "大屯路", nullptr, "光華一巷", nullptr, 0, kNull, kNull, kNull, kNull, "11200", "112"},
      // lines 22-26: sub-number forms 之...至之, 含附號, 含附號以下, 及以上附號, 附號
      {"南港區", "三重路", nullptr, nullptr, nullptr, 4, 19, 2, 19, 14, "11560", "115"},
      {"松山區", "光復南路", nullptr, nullptr, nullptr, 4, 35, kNull, 35, kNull, "10540", "105"},
      {"松山區", "基隆路", "一段", nullptr, nullptr, 1, 1, kNull, kNull, kNull, "10505", "105"},
      {"新店區", "北宜路", "一段", nullptr, nullptr, 4, 190, 5, 190, kNull, "23113", "231"},
      {"三重區", "仁賢街", nullptr, nullptr, nullptr, 4, 12, 1, 12, kNull, "24105", "241"},
      // lines 28-30: numbers and an alley directly on the road
      {"北屯區", "永和巷", nullptr, nullptr, nullptr, 1, 22, 12, kNull, kNull, "40602", "406"},
      {"北屯區", "永和巷", nullptr, nullptr, nullptr, 4, 23, kNull, 41, kNull, "40603", "406"},
      {"北屯區", "永和巷", nullptr, nullptr, "二十二弄", 0, kNull, kNull, kNull, kNull, "40605", "406"},
      // line 31: even numbers of a lane up to its alley 14; line 32: odd numbers from lane 709 to 759
      {"松山區", "八德路", "三段", "七十四巷", nullptr, 33, 14, kNull, kNull, kNull, "10504", "105"},
      {"松山區", "八德路", "四段", nullptr, nullptr, 20, 709, kNull, 759, kNull, "10505", "105"},
      // lines 34-35: one number listed twice with two codes: both stay, the parser reports them
      {"中山區", "中山北路", "二段", nullptr, nullptr, 4, 96, kNull, 96, kNull, "10421", "104"},
      {"中山區", "中山北路", "二段", nullptr, nullptr, 4, 96, kNull, 96, kNull, "10441", "104"},
      // line 36: a named section
      {"平鎮區", "中豐路", "南勢一段", nullptr, nullptr, 0, kNull, kNull, kNull, kNull, "32401", "324"},
      // lines 37-40: a road, and named alleys of its lane 六二四巷 written into the road text
      {"社頭鄉", "民生路", nullptr, nullptr, nullptr, 1, 599, kNull, kNull, kNull, "51100", "511"},
      {"社頭鄉", "民生路", nullptr, nullptr, nullptr, 2, 600, kNull, kNull, kNull, "51100", "511"},
      {"社頭鄉", "民生路", nullptr, "六百二十四巷", "北一弄", 0, kNull, kNull, kNull, kNull, "51100", "511"},
      {"社頭鄉", "民生路", nullptr, "六百二十四巷", "南一弄", 0, kNull, kNull, kNull, kNull, "51100", "511"},
      // line 43: a road the directory writes with 台, written as the character table leaves it
      {"東區", "臺中路", nullptr, nullptr, nullptr, 17, 243, kNull, kNull, kNull, "40100", "401"},
      // line 44: a road with 裡
      {"貢寮區", "丹裡街", nullptr, nullptr, nullptr, 0, kNull, kNull, kNull, kNull, "22800", "228"},
  };
  // LEFT JOINs keep rows that have no section, lane or alley, with NULL names; the inner joins
  // require every row to have a district and a road.
  Statement st = db_.Prepare(
      "SELECT D.CityAreaName, R.RoadName, S.SectionName, L.LaneName, Y.AlleyName, A.Flag,"
      " A.Number1, A.NumberDash1, A.Number2, A.NumberDash2, A.PostCode, A.ZipCode, A.AddressNo"
      " FROM AddressNumber A JOIN CityArea D ON A.CityAreaNo = D.CityAreaNo"
      " JOIN Road R ON A.RoadNo = R.RoadNo LEFT JOIN [Section] S ON A.SectionNo = S.SectionNo"
      " LEFT JOIN Lane L ON A.LaneNo = L.LaneNo LEFT JOIN Alley Y ON A.AlleyNo = Y.AlleyNo"
      " ORDER BY A.AddressNo");
  // Maps a nullptr expectation to the same "<null>" text that Text gives for SQL NULL.
  auto name = [](const char* text) { return std::string(text ? text : "<null>"); };
  for (const ExpectedRow& row : expected) {
    // ASSERT stops at the first missing row, so the rest of the list is not compared against a
    // finished statement.
    ASSERT_TRUE(st.Step()) << "missing row for " << row.road;
    // Names the failing row by its AddressNo, column 12, in every failure message.
    SCOPED_TRACE("AddressNo " + st.ColumnText(12));
    EXPECT_EQ(Text(st, 0), row.district);
    EXPECT_EQ(Text(st, 1), row.road);
    EXPECT_EQ(Text(st, 2), name(row.section));
    EXPECT_EQ(Text(st, 3), name(row.lane));
    EXPECT_EQ(Text(st, 4), name(row.alley));
    // Flag is compared as a number because the range query does arithmetic on it.
    EXPECT_EQ(st.ColumnInt64(5), row.flag);
    EXPECT_EQ(Number(st, 6), row.number1);
    EXPECT_EQ(Number(st, 7), row.dash1);
    EXPECT_EQ(Number(st, 8), row.number2);
    EXPECT_EQ(Number(st, 9), row.dash2);
    EXPECT_EQ(Text(st, 10), row.postCode);
    EXPECT_EQ(Text(st, 11), row.zipCode);
  }
  // Any row after the listed ones fails the test, so a rule that yields an extra row is caught.
  EXPECT_FALSE(st.Step()) << "more rows than expected";
}

// The parser's keyed number test (number × 1000 + sub-number, and the side of
// the street) over the rows of one street unit gives the rule's code.
TEST_F(PostDirectoryConverterTest, RangeQueryFindsTheRuleOfEachNumber) {
  // A single address to look up, with the codes that the query is expected to return for it.
  struct Lookup {
    const char* district;
    const char* road;
    const char* section;
    const char* lane;
    const char* alley;
    // The key searched for is number × 1000 + dash, so 19之2 becomes 19002 and a number without a
    // sub-number has dash 0.
    int number, dash;
    const char* codes;  // the codes of every matching row, joined by ","
  };
  // Worked cases: 342之2 on 八德路二段 gives 342002, outside the row's 342000 to 342001 range, so it
  // finds nothing; 376 is inside both even-side rows 374–380 and 368–380, so it returns both codes
  // in AddressNo order.
  const Lookup lookups[] = {
      {"中山區", "一江街", nullptr, nullptr, nullptr, 17, 0, "10409"},
      {"中山區", "一江街", nullptr, nullptr, nullptr, 19, 1, "10409"},
      {"中山區", "一江街", nullptr, nullptr, nullptr, 40, 0, "10409"},
      {"中山區", "一江街", nullptr, nullptr, nullptr, 41, 0, "10408"},
      {"中正區", "八德路", "一段", nullptr, nullptr, 23, 0, "10041"},
      {"中正區", "八德路", "一段", nullptr, nullptr, 23, 1, "10001"},
      {"中正區", "八德路", "一段", nullptr, nullptr, 22, 5, "10001"},
      {"中正區", "八德路", "一段", nullptr, nullptr, 24, 0, "10001"},
      {"松山區", "八德路", "二段", nullptr, nullptr, 342, 1, "10540"},
      {"松山區", "八德路", "二段", nullptr, nullptr, 342, 2, ""},
      {"松山區", "八德路", "二段", nullptr, nullptr, 370, 0, "10504"},
      {"松山區", "八德路", "二段", nullptr, nullptr, 376, 0, "10540,10504"},
      {"松山區", "八德路", "二段", nullptr, nullptr, 377, 0, ""},
      {"松山區", "八德路", "二段", "四百一十巷", nullptr, 7, 0, "10504"},
      {"松山區", "八德路", "二段", "四百一十巷", nullptr, 14, 0, "10504"},
      {"松山區", "八德路", "二段", "四百一十巷", nullptr, 16, 0, ""},
      {"松山區", "八德路", "二段", "四百一十巷", "十六弄", 3, 0, "10504"},
      {"南港區", "三重路", nullptr, nullptr, nullptr, 19, 0, ""},
      {"南港區", "三重路", nullptr, nullptr, nullptr, 19, 2, "11560"},
      {"南港區", "三重路", nullptr, nullptr, nullptr, 19, 14, "11560"},
      {"南港區", "三重路", nullptr, nullptr, nullptr, 19, 15, ""},
      {"松山區", "光復南路", nullptr, nullptr, nullptr, 35, 7, "10540"},
      {"松山區", "光復南路", nullptr, nullptr, nullptr, 36, 0, ""},
      {"新店區", "北宜路", "一段", nullptr, nullptr, 190, 4, ""},
      {"新店區", "北宜路", "一段", nullptr, nullptr, 190, 200, "23113"},
      {"新店區", "北宜路", "一段", nullptr, nullptr, 191, 0, ""},
      {"三重區", "仁賢街", nullptr, nullptr, nullptr, 12, 0, ""},
      {"三重區", "仁賢街", nullptr, nullptr, nullptr, 12, 1, "24105"},
      {"北屯區", "永和巷", nullptr, nullptr, nullptr, 22, 12, "40602"},
      {"北屯區", "永和巷", nullptr, nullptr, nullptr, 22, 13, ""},
      {"北屯區", "永和巷", nullptr, nullptr, "二十二弄", 5, 0, "40605"},
      {"松山區", "八德路", "三段", "七十四巷", nullptr, 13, 0, ""},
      {"松山區", "八德路", "四段", nullptr, nullptr, 711, 0, "10505"},
      {"松山區", "八德路", "四段", nullptr, nullptr, 710, 0, ""},
      {"中山區", "中山北路", "二段", nullptr, nullptr, 96, 0, "10421,10441"},
  };
  // AND binds tighter than OR, so each "Flag%16 = k AND ..." term stands on its own; for flag 18
  // (odd side, from 41), 41之0 gives 41000 ≥ 41000 and 41 % 2 = 1, which yields 10408.
  Statement st = db_.Prepare(
      "SELECT A.PostCode FROM AddressNumber A JOIN CityArea D ON A.CityAreaNo = D.CityAreaNo"
      " JOIN Road R ON A.RoadNo = R.RoadNo LEFT JOIN [Section] S ON A.SectionNo = S.SectionNo"
      " LEFT JOIN Lane L ON A.LaneNo = L.LaneNo LEFT JOIN Alley Y ON A.AlleyNo = Y.AlleyNo"
      " WHERE D.CityAreaName = ?1 AND R.RoadName = ?2 AND S.SectionName IS ?3"
      " AND L.LaneName IS ?4 AND Y.AlleyName IS ?5"
      " AND (Flag%16 = 0 or Flag%16 = 1 AND ?6 <= Number1*1000 + (Case When NumberDash1 is null Then 999"
      " Else NumberDash1 End) or Flag%16 = 2 AND ?6 >= Number1*1000 + (Case When NumberDash1 is null Then 0"
      " Else NumberDash1 End) or Flag%16 = 4 AND ?6 Between Number1*1000 + (Case When NumberDash1 is null"
      " Then 0 Else NumberDash1 End) AND Number2*1000 + (Case When NumberDash2 is null Then 999 Else"
      " NumberDash2 End) or Flag%16 = 8) AND (Flag/16 = 0 or Flag/16 = 1 and ?7 % 2 = 1 or Flag/16=2 and"
      " ?7 %2 = 0) ORDER BY A.AddressNo");
  for (const Lookup& l : lookups) {
    // One prepared statement serves every lookup: Reset rewinds it and ClearBindings drops the
    // values of the previous lookup.
    st.Reset();
    st.ClearBindings();
    // ?6 is the key and ?7 the main number, whose parity decides the side; 北宜路一段 190之200 gives
    // 190200, inside 190005 to 190999 for the row with an open upper sub-number.
    st.Bind(1, l.district).Bind(2, l.road).Bind(6, std::int64_t{l.number} * 1000 + l.dash).Bind(7, l.number);
    // A missing part is bound as NULL, not skipped, so the IS tests match only rows that also lack
    // it.
    for (auto [index, text] : {std::pair{3, l.section}, {4, l.lane}, {5, l.alley}}) {
      if (text)
        st.Bind(index, text);
      else
        st.BindNull(index);
    }
    // The codes are joined with commas in AddressNo order and stay empty when no row matches.
    std::string codes;
    while (st.Step()) codes += (codes.empty() ? "" : ",") + st.ColumnText(0);
    EXPECT_EQ(codes, l.codes) << l.road << (l.section ? l.section : "") << (l.lane ? l.lane : "")
                              << (l.alley ? l.alley : "") << " " << l.number << "之" << l.dash;
  }
}

// Every street unit stores its zip and a post code; the post code is the single code its rules
// agree on, or NULL for a road whose rules give two codes.
TEST_F(PostDirectoryConverterTest, StreetUnitsCarryTheirNumbersAndTheCodesTheirRulesAgreeOn) {
  struct Unit {
    const char* what;
    // Integer columns are compared through their text, so LaneNumber 410 is expected as "410".
    const char* sql;  // one row of three columns
    const char* columns[3];
  };
  // 中山區 shows the district fallback: with several five-digit codes, its post code is its
  // three-digit zip 104.
  const Unit units[] = {
      {"city 臺北市: its everyday spelling as the alternative name, no single code",
       "SELECT CityName1, NoFix, PostCode FROM City WHERE CityName = '臺北市'",
       {"台北市", "N", "<null>"}},
      {"city 新北市: no alternative name",
       "SELECT CityName1, NoFix, PostCode FROM City WHERE CityName = '新北市'",
       {"<null>", "N", "<null>"}},
      {"district with several five-digit codes: its three-digit zip as post code",
       "SELECT NoFix, ZipCode, PostCode FROM CityArea WHERE CityAreaName = '中山區'",
       {"N", "104", "104"}},
      {"district with one code",
       "SELECT CityAreaName1, ZipCode, PostCode FROM CityArea WHERE CityAreaName = '文山區'",
       {"<null>", "116", "11601"}},
      {"road with two codes",
       "SELECT RoadName, ZipCode, PostCode FROM Road WHERE RoadName = '一江街'",
       {"一江街", "104", "<null>"}},
      {"road with one code",
       "SELECT RoadName, ZipCode, PostCode FROM Road WHERE RoadName = '一心路'",
       {"一心路", "112", "11201"}},
      {"section with one code",
       "SELECT S.SectionName, S.ZipCode, S.PostCode FROM [Section] S JOIN Road R ON S.RoadNo = R.RoadNo"
       " WHERE R.RoadName = '八德路' AND S.SectionName = '四段'",
       {"四段", "105", "10505"}},
      {"numbered lane on a section",
       "SELECT L.LaneNumber, L.ZipCode, L.PostCode FROM Lane L JOIN [Section] S ON L.SectionNo = S.SectionNo"
       " AND L.RoadNo = S.RoadNo WHERE L.LaneName = '四百一十巷' AND S.SectionName = '二段'",
       {"410", "105", "10504"}},
      {"named lane on a road, split from the road text",
       "SELECT L.LaneNumber, L.ZipCode, L.PostCode FROM Lane L JOIN Road R ON L.RoadNo = R.RoadNo"
       " WHERE L.LaneName = '光華一巷' AND R.RoadName = '大屯路' AND L.SectionNo IS NULL",
       {"<null>", "112", "11200"}},
      {"lane number written in the road text as digits (六二四)",
       "SELECT L.LaneNumber, L.ZipCode, L.PostCode FROM Lane L JOIN Road R ON L.RoadNo = R.RoadNo"
       " WHERE L.LaneName = '六百二十四巷' AND R.RoadName = '民生路'",
       {"624", "511", "51100"}},
      {"alley of a lane",
       "SELECT Y.AlleyNumber, Y.ZipCode, Y.PostCode FROM Alley Y JOIN Lane L ON Y.LaneNo = L.LaneNo"
       " AND Y.RoadNo = L.RoadNo AND Y.SectionNo = L.SectionNo"
       " WHERE Y.AlleyName = '十六弄' AND L.LaneNumber = 410",
       {"16", "105", "10504"}},
      {"alley directly on a road",
       "SELECT Y.AlleyNumber, Y.ZipCode, Y.PostCode FROM Alley Y JOIN Road R ON Y.RoadNo = R.RoadNo"
       " WHERE Y.AlleyName = '二十二弄' AND R.RoadName = '永和巷' AND Y.LaneNo IS NULL",
       {"22", "406", "40605"}},
      {"named alley of a numbered lane",
       "SELECT Y.AlleyNumber, Y.ZipCode, Y.PostCode FROM Alley Y JOIN Lane L ON Y.LaneNo = L.LaneNo"
       " WHERE Y.AlleyName = '北一弄' AND L.LaneNumber = 624",
       {"<null>", "511", "51100"}},
  };
  for (const Unit& u : units) {
    SCOPED_TRACE(u.what);
    Statement st = db_.Prepare(u.sql);
    // A query with no row fails here, before its columns are read.
    ASSERT_TRUE(st.Step());
    for (int column = 0; column < 3; ++column) EXPECT_EQ(Text(st, column), u.columns[column]) << column;
    // A second row would mean the names in the query do not pick out one unit.
    EXPECT_FALSE(st.Step()) << "more than one row";
  }
}

// The checks use storage classes, not declared types, because SQLite keeps each value in its own
// class whatever the column declares.
TEST_F(PostDirectoryConverterTest, EveryTableExistsAndNumbersAreIntegersAndCodesText) {
  for (const char* table : {"City", "CityArea", "Village", "Neighbor", "Road", "Section", "Lane", "Alley",
                            "AddressNumber", "Translation", "TransferChar", "DBVersion", "Base_Mapping",
                            "delivery_timezone", "SpecialZip", "Board_Setting", "subbase", "ErrorLog"}) {
    // The list names every table the database must have, including ones this sample may leave
    // empty.
    EXPECT_TRUE(db_.TableExists(table)) << table;
  }
  // The parser writes these numbers into its statements and compares codes as text.
  struct Column {
    const char* table;
    const char* column;
    const char* types;  // the storage classes found, sorted, joined by ","
  };
  // A code stored as a number would show "integer" here instead of "text", and a number written as
  // text would show "text".
  const Column columns[] = {
      {"City", "CityNo", "integer"},
      {"CityArea", "CityAreaNo", "integer"},
      {"CityArea", "ZipCode", "text"},
      {"Road", "RoadNo", "integer"},
      {"Road", "PostCode", "null,text"},
      {"Section", "SectionNo", "integer"},
      {"Lane", "LaneNumber", "integer,null"},
      {"Lane", "SectionNo", "integer,null"},
      {"Alley", "LaneNo", "integer,null"},
      {"AddressNumber", "Flag", "integer"},
      {"AddressNumber", "Number1", "integer,null"},
      {"AddressNumber", "NumberDash2", "integer,null"},
      {"AddressNumber", "PostCode", "text"},
      {"AddressNumber", "ZipCode", "text"},
      {"DBVersion", "Version", "text"},
  };
  for (const Column& c : columns) {
    // Each column's distinct storage classes are sorted in the subquery and joined by
    // group_concat, for example "integer,null" for a column that has integers and NULLs.
    Statement st = db_.Prepare(std::string("SELECT group_concat(t, ',') FROM (SELECT DISTINCT typeof(") + c.column +
                               ") AS t FROM " + c.table + " ORDER BY t)");
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.ColumnText(0), c.types) << c.table << "." << c.column;
  }
}

// Reads a whole result set as text, NULL as "<null>", in the query's order, so that two sets can
// be compared in a single check.
std::vector<std::vector<std::string>> Rows(Database& db, const char* sql) {
  std::vector<std::vector<std::string>> rows;
  Statement st = db.Prepare(sql);
  while (st.Step()) {
    rows.emplace_back();
    for (int column = 0; column < st.ColumnCount(); ++column) rows.back().push_back(Text(st, column));
  }
  return rows;
}

using TextRows = std::vector<std::vector<std::string>>;

// The character table holds the everyday variants whose other form the
// directory writes, and every name is written as the table leaves it, unless
// two names of one parent would become one.
TEST_F(PostDirectoryConverterTest, TheCharacterTableHoldsTheVariantsTheDirectoryProves) {
  // rowid order is the order in which the converter inserted the pairs.
  const char* table = "SELECT WordIn, WordOut FROM TransferChar ORDER BY rowid";
  const char* roads = "SELECT RoadName FROM Road WHERE RoadName LIKE '%中路' ORDER BY RoadNo";
  EXPECT_EQ(Rows(db_, table), (TextRows{{"台", "臺"}, {"巿", "市"}, {"裏", "裡"}}));
  // In the main sample, 台中路 was written as 臺中路, so only that spelling is stored.
  EXPECT_EQ(Rows(db_, roads), TextRows{{"臺中路"}});
  // In this conversion, 台中路 and 臺中路 both occur under one parent, so 台→臺 would merge them; the pair
  // is left out and both names are kept as written.
  Database apart = Database::Open(kVariantsApart + "/address.sqlite", OpenMode::ReadOnly);
  EXPECT_EQ(Rows(apart, table), (TextRows{{"巿", "市"}}));
  EXPECT_EQ(Rows(apart, roads), (TextRows{{"台中路"}, {"臺中路"}}));
}

// skipped.tsv names each rule left out by its line number, with the reason in the second column.
TEST(PostDirectoryConverter, SkipsWhatTheTableCannotHoldAndSaysWhy) {
  const std::map<std::string, std::string> expected = {
      {"27", "lane with a sub-number"},       // 439之17巷全
      {"33", "no six-digit post code"},       // 811
      {"41", "range ends before it starts"},  // 連 40號至 30號
      {"42", "unknown characters"},           // 雙 2號至 8號地下室
  };
  std::map<std::string, std::string> skipped;
  // A repeated line number would overwrite the earlier reason, and the check of the whole map
  // fails on any missing or extra line.
  for (const auto& row : ReadTsv(kSample + "/skipped.tsv")) {
    // Every row must have exactly three fields, the third included even when it is empty.
    ASSERT_EQ(row.size(), 3u);
    skipped[row[0]] = row[1];
  }
  EXPECT_EQ(skipped, expected);
}

// cases.tsv holds the address built for each rule, keyed by line and by whether it lies inside the
// rule or on its other side.
TEST(PostDirectoryConverter, CheckCasesNameAnAddressInsideEveryConvertedRule) {
  std::map<std::pair<std::string, std::string>, std::vector<std::string>> cases;
  for (const auto& row : ReadTsv(kSample + "/cases.tsv")) {
    // Only fields 2 to 4 (address, code and note) are compared; field 5 is not checked.
    ASSERT_EQ(row.size(), 6u);
    cases[{row[0], row[1]}] = {row[2], row[3], row[4]};
  }
  struct Expected {
    const char* line;
    const char* side;
    const char* address;
    const char* code;
    const char* note;
  };
  const Expected expected[] = {
      {"3", "in", "臺北市中山區一江街19號", "10409", ""},
      {"5", "other", "臺北市中山區一江街40號", "10409", ""},  // the even side there
      {"12", "in", "臺北市中正區八德路一段23號", "10041", ""},
      {"13", "in", "臺北市中正區八德路一段22號", "10001", ""},
      {"15", "in", "臺北市松山區八德路二段374號2樓", "10540", "floor,conflict"},
      {"18", "other", "臺北市松山區八德路二段410巷13號", "10504", ""},
      {"21", "in", "臺北市北投區大屯路光華一巷1號", "11200", ""},
      {"22", "in", "臺北市南港區三重路19之2號", "11560", ""},
      {"26", "in", "新北市三重區仁賢街12之1號", "24105", ""},
      {"30", "in", "臺中市北屯區永和巷22弄1號", "40605", ""},
      {"32", "in", "臺北市松山區八德路四段709號", "10505", ""},
      {"34", "in", "臺北市中山區中山北路二段96號", "10421", "conflict"},
      {"39", "in", "彰化縣社頭鄉民生路六二四巷北一弄1號", "51100", ""},
  };
  for (const Expected& e : expected) {
    // A missing case fails at once, because the comparison after it would read past the end.
    auto found = cases.find({e.line, e.side});
    ASSERT_NE(found, cases.end()) << "line " << e.line << " " << e.side;
    EXPECT_EQ(found->second, (std::vector<std::string>{e.address, e.code, e.note})) << "line " << e.line;
  }
  // Every converted rule (lines 2 to 44 but the four skipped) has its case inside.
  int inside = 0;
  // Counts keys whose side is "in"; each key appears once because the map is keyed by line and
  // side.
  for (const auto& [key, value] : cases) inside += key.second == "in";
  EXPECT_EQ(inside, 43 - 4);
  EXPECT_EQ(cases.count({"27", "in"}), 0u);
}

TEST(PostDirectoryConverter, OutputDoesNotDependOnPythonsStringHashing) {
  for (const char* file : {"/address.sqlite", "/cases.tsv", "/skipped.tsv"}) {
    const std::string first = ReadFile(kSample + file);
    // An empty first file would otherwise pass by matching another empty read.
    EXPECT_FALSE(first.empty()) << file;
    // EXPECT_TRUE on == reports only the file name, without printing the whole contents of two
    // binary files.
    EXPECT_TRUE(first == ReadFile(kReseeded + file)) << file << " differs between two runs";
  }
}

}  // namespace
