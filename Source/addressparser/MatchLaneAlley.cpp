// MatchLane and MatchAlley: the lane (巷) of the roads and sections found,
// and the alley (弄) of the lanes found, both one stage run with the words of
// its level (LaneAlleyChoice); the SQLite kind's rows come through
// AddressRows.
//
// Lanes also read 十 in their numbers (十巷 is 10, 十五巷 15, 二十巷 20,
// 二十三巷 23); alleys read digits only, so 十弄 is searched as a name.
#include <string>

#include "AddressParser.h"
#include "AddressRows.h"
#include "OdbcStages.h"
#include "LaneAlleyChoice.h"
#include "StreetStage.h"

namespace qgx::addressparser {
namespace {

using lane_alley::Decimal;
using lane_alley::kAlley;
using lane_alley::kLane;
using lane_alley::Level;
using lane_alley::LevelFields;

// The keys that narrow a level's rows, in statement form.
struct LevelKeys {
  // City and district keys as text, spliced straight into the SQL like the lists below.
  DivisionKeys division;
  // Comma-joined key lists, empty when the record has none; an empty list adds no condition.
  std::string roads;
  std::string sections;
  std::string lanes;  // the alley level only
};

// Answers ChooseLevel's queries for the SQLite kind: each builds the SQL text and, beside it, a
// StreetRequest with the same keys, so AddressRows can answer from memory and run the SQL
// otherwise. It holds references to the level and the keys, so it must not outlive them.
class SqliteLevelRows final : public lane_alley::LevelRows {
 public:
  // like_ binds the search text and tests that it contains the row's name column; from_ joins
  // Translation for the English name and ends at "CityNo =" so the city key follows directly.
  SqliteLevelRows(AddressRows& db, const Level& level, const LevelKeys& keys)
      : db_(db), level_(level), keys_(keys),
        request_{.table = level.underLanes ? StreetTable::Alley : StreetTable::Lane,
                 .city = keys.division.city,
                 .area = keys.division.area,
                 .roads = keys.roads,
                 .sections = keys.sections,
                 .lanes = keys.lanes},
        name_(level.name),
        like_(" AND ? like '%%' || " + name_ + " || '%%'"),
        from_(std::string(" From ") + level.table + " Left Join [Translation] TL ON " +
              level.table + "." + name_ + "=TL.ChineseSentence Where CityNo =") {}

  QueryRows Numbered(std::int64_t value) override {
    // The number is written into the SQL as digits, e.g. 15 gives "... = 15", and is also set on
    // the request so the memory answer compares the same value.
    const std::u16string number = Decimal(value);
    const std::string sql = std::string("SELECT ") + level_.no +
                            ", PostCode, ZipCode, CityAreaNo FROM " + level_.table +
                            " WHERE CityNo=" + keys_.division.city + " " + NumberedConditions() +
                            "AND " + level_.number + " = " +
                            std::string(number.begin(), number.end());
    StreetRequest request = Request(StreetQuery::Numbered, {});
    request.number = value;
    return db_.Query(request, sql, {});
  }

  QueryRows Candidates(std::u16string_view search) override {
    // The search text is bound once, for the single placeholder in like_.
    return db_.Query(Request(StreetQuery::Candidates, search), CandidatesHead() + like_, {search});
  }

  bool AnyOtherLength(std::u16string_view name, std::u16string_view search) override {
    // True when some candidate's name has a length other than that of name; the length goes into
    // both the SQL and the request.
    const std::size_t length = NameLength(name);
    const std::string otherLength = CandidatesHead() + " AND Length(" + name_ + ") <> " +
                                    std::to_string(length) + like_;
    StreetRequest request = Request(StreetQuery::OtherLength, search);
    request.length = length;
    return !db_.Query(request, otherLength, {search}).empty();
  }

  QueryRows Longest(std::u16string_view search) override {
    const std::string& city = keys_.division.city;
    const std::string conditions = NamedConditions();
    // Keeps only candidates whose right-trimmed name is as long as the longest matching one; the
    // search text is bound twice, first for the outer like_ and then for the one in the subquery.
    const std::string longest =
        "Select " + name_ + ", " + level_.no + ", EnglishSentence, ZipCode, PostCode, CityAreaNo" +
        from_ + " " + city + " " + conditions + like_ + " AND Length(RTrim(" + name_ +
        ")) = (Select Max(A.NameLen) From (Select Length(RTrim(" + name_ + ")) As NameLen From " +
        level_.table + " Where CityNo = " + city + " " + conditions + like_ + "Group By " + name_ +
        ") A)";
    return db_.Query(Request(StreetQuery::Longest, search), longest, {search, search});
  }

 private:
  // The alley level lists section before road and adds the lanes; the lane level lists road then
  // section, with no lane condition.
  std::string NumberedConditions() const {
    std::string sql;
    if (!keys_.division.area.empty()) sql += "AND CityAreaNo=" + keys_.division.area + " ";
    const std::string roadCondition =
        keys_.roads.empty() ? "" : "AND RoadNo IN (" + keys_.roads + ") ";
    const std::string sectionCondition =
        keys_.sections.empty() ? "" : "AND SectionNo IN ( " + keys_.sections + ") ";
    if (level_.underLanes) {
      sql += sectionCondition + roadCondition;
      if (!keys_.lanes.empty()) sql += "AND LaneNo IN (" + keys_.lanes + ") ";
    } else {
      sql += roadCondition + sectionCondition;
    }
    return sql;
  }

  std::string NamedConditions() const {
    std::string sql;
    if (!keys_.division.area.empty()) sql += "AND CityAreaNo =" + keys_.division.area + " ";
    if (!keys_.roads.empty()) sql += "AND RoadNo IN (" + keys_.roads + ") ";
    if (!keys_.sections.empty()) sql += "AND SectionNo IN (" + keys_.sections + ") ";
    // Lanes narrow only the alley level; at the lane level keys_.lanes is empty anyway.
    if (level_.underLanes && !keys_.lanes.empty()) {
      sql += "AND LaneNo IN (" + keys_.lanes + ") ";
    }
    return sql;
  }

  // Columns: name, number, English name, zip code, post code, city, district.
  std::string CandidatesHead() const {
    return "Select " + name_ + ", " + level_.no +
           ", EnglishSentence, ZipCode, PostCode, CityNo, CityAreaNo" + from_ +
           keys_.division.city + " " + NamedConditions();
  }

  // The query of the statement beside it, as values.
  StreetRequest Request(StreetQuery query, std::u16string_view text) const {
    // Copied so the run's keys stay fixed while each query sets its own kind and text; text is a
    // view of the caller's search, valid only during that call.
    StreetRequest request = request_;
    request.query = query;
    request.text = text;
    return request;
  }

  AddressRows& db_;
  const Level& level_;
  const LevelKeys& keys_;
  const StreetRequest request_;  // the keys of this run
  const std::string name_;
  const std::string like_;
  const std::string from_;
};

bool RunLevel(AddressParser& parser, AddressRows* db, ParseResult& record, const Level& level,
              LevelFields fields) {
  // False when there is no row source, the stage does not apply to this record, or the division
  // keys or a key list cannot be read.
  if (db == nullptr) return false;
  if (!lane_alley::LevelStageApplies(record, level)) return false;
  const std::optional<DivisionKeys> division = ReadDivisionKeys(record);
  const std::optional<std::string> roads = OptionalKeyListSql(FieldText(record.RoadNoList));
  const std::optional<std::string> sections = OptionalKeyListSql(FieldText(record.SectionNoList));
  // The lane level gets an engaged empty string, so it passes the check below and adds no lane
  // condition.
  const std::optional<std::string> lanes =
      level.underLanes ? OptionalKeyListSql(FieldText(record.LaneNoList)) : std::string();
  if (!division || !roads || !sections || !lanes) return false;
  const LevelKeys keys{*division, *roads, *sections, *lanes};
  // rows refers to level and keys, both of which outlive the ChooseLevel call.
  SqliteLevelRows rows(*db, level, keys);
  return lane_alley::ChooseLevel(parser, record, level, fields, rows);
}

}  // namespace

bool AddressParser::MatchLane(ParseResult& record) {
  // An ODBC connection takes precedence; without one only the SQLite kind has rows to read, and
  // other kinds find nothing.
  if (odbc_ != nullptr) return MatchLaneOdbc(*this, *odbc_, record);
  if (kind_ != DatabaseKind::SQLite) return false;
  return RunLevel(*this, rows_.get(), record, kLane,
                  {record.LaneNumber, record.LaneName, record.LaneNoList, record.LaneEnglish});
}

bool AddressParser::MatchAlley(ParseResult& record) {
  // Same order as MatchLane, with the alley level's fields.
  if (odbc_ != nullptr) return MatchAlleyOdbc(*this, *odbc_, record);
  if (kind_ != DatabaseKind::SQLite) return false;
  return RunLevel(*this, rows_.get(), record, kAlley,
                  {record.AlleyNumber, record.AlleyName, record.AlleyNoList, record.AlleyEnglish});
}

}  // namespace qgx::addressparser
