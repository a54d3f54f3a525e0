// The lane and alley stages of the "SQL" and "Access" kinds: the choice of
// the SQLite kind (LaneAlleyChoice) over the kind's own statements. A name
// is tested with CharIndex or Instr instead of LIKE and measured with Len;
// whether some candidate has another length is asked of a forward-only
// cursor; every key and number is bound.
#include <string>
#include <vector>

#include "addressparser/db/OdbcConnection.h"
#include "addressparser/parse/AddressParser.h"
#include "addressparser/stages/LaneAlleyChoice.h"
#include "addressparser/stages/OdbcStages.h"
#include "addressparser/stages/OdbcStreetStage.h"

namespace qgx::addressparser {
namespace {

using lane_alley::kAlley;
using lane_alley::kLane;
using lane_alley::Level;
using lane_alley::LevelFields;

// The keys that narrow a level's rows.
struct LevelKeys {
  // An empty list adds no condition to any statement; for the lane level the lanes list is always
  // empty.
  OdbcDivisionKeys division;
  std::vector<std::int64_t> roads;
  std::vector<std::int64_t> sections;
  std::vector<std::int64_t> lanes;  // the alley level only
};

// Answers the questions of lane_alley::ChooseLevel with the kind's statements. Every statement is
// built text plus a params vector, and params must be pushed in the same order as the "?" marks
// they fill, or values bind to the wrong condition.
class OdbcLevelRows final : public lane_alley::LevelRows {
 public:
  // The kind decides only the containment test; from_ ends with "CityNo =", so each user appends
  // the placeholder for the city, which is always the first parameter.
  OdbcLevelRows(OdbcConnection& db, DatabaseKind kind, const Level& level, LevelKeys keys)
      : db_(db), level_(level), keys_(std::move(keys)),
        contains_(" AND " + ContainmentTest(kind, level.name) + " "),
        name_(level.name),
        table_(level.table),
        from_(" From " + table_ + " Left Join [Translation] TL ON " + table_ + "." + name_ +
              "=TL.ChineseSentence Where CityNo =") {}

  // The city goes first, the conditions next and the level number last, matching the order of the
  // "?" marks. Columns: key, post code, zip code, district.
  QueryRows Numbered(std::int64_t number) override {
    std::vector<SqlParam> params{keys_.division.city};
    std::string sql = "SELECT " + std::string(level_.no) + ", PostCode, ZipCode, CityAreaNo FROM " +
                      table_ + " WHERE CityNo=? ";
    sql += NumberedConditions(params) + "AND " + std::string(level_.number) + " = ?";
    params.emplace_back(number);
    return db_.Query(sql, params);
  }

  // The single "?" of the containment test comes after every key, so search is pushed after Head.
  QueryRows Candidates(std::u16string_view search) override {
    std::vector<SqlParam> params;
    const std::string head = Head(params);
    params.emplace_back(search);
    return db_.Query(head + contains_, params);
  }

  // The length is pushed before search because the Len test stands before the containment test.
  // Only existence is asked, never the rows.
  bool AnyOtherLength(std::u16string_view name, std::u16string_view search) override {
    std::vector<SqlParam> params;
    const std::string head = Head(params);
    params.emplace_back(static_cast<std::int64_t>(TrimmedNameLength(name)));
    params.emplace_back(search);
    return db_.HasRows(head + "AND Len(" + name_ + ") <> ?" + contains_, params);
  }

  // The outer filter and the subquery each bind city, conditions and search, so parameters run
  // city, keys, search, city, keys, search. The subquery takes the greatest trimmed name length
  // among the matching names; the outer query keeps the candidates of that length. Unlike Head
  // there is no CityNo column, so the district is column 5 rather than 6.
  QueryRows Longest(std::u16string_view search) override {
    std::vector<SqlParam> params{keys_.division.city};
    std::string longest = "Select " + name_ + ", " + std::string(level_.no) +
                          ", EnglishSentence, ZipCode, PostCode, CityAreaNo" + from_ + " ? " +
                          NamedConditions(params) + contains_;
    params.emplace_back(search);
    params.emplace_back(keys_.division.city);
    longest += "AND Len(RTrim(" + name_ + ")) = (Select Max(A.NameLen) From (Select Len(RTrim(" +
               name_ + ")) As NameLen From " + table_ + " Where CityNo = ? " +
               NamedConditions(params) + contains_;
    params.emplace_back(search);
    longest += "Group By " + name_ + ") A)";
    return db_.Query(longest, params);
  }

 private:
  // The district, road, section (and lane) conditions of the numbered query,
  // in the level's order.
  std::string NumberedConditions(std::vector<SqlParam>& params) const {
    // Parameters are pushed inside each branch, next to the text that uses them, so reordering the
    // branches keeps binding correct.
    std::string sql;
    if (keys_.division.area) {
      sql += "AND CityAreaNo=? ";
      params.emplace_back(*keys_.division.area);
    }
    auto roads = [&] {
      if (!keys_.roads.empty()) sql += "AND RoadNo " + InList(keys_.roads, params) + " ";
    };
    auto sections = [&] {
      if (keys_.sections.empty()) return;
      for (std::int64_t key : keys_.sections) params.emplace_back(key);
      sql += "AND SectionNo IN ( " + Placeholders(keys_.sections.size()) + ") ";
    };
    // Alleys put sections before roads and add lanes; lanes put roads first. The parameter order
    // follows the same order.
    if (level_.underLanes) {
      sections();
      roads();
      if (!keys_.lanes.empty()) sql += "AND LaneNo " + InList(keys_.lanes, params) + " ";
    } else {
      roads();
      sections();
    }
    return sql;
  }

  // A fixed order, area, roads, sections, then lanes for alleys only. Both copies inside Longest
  // rely on it producing the same text and parameters.
  std::string NamedConditions(std::vector<SqlParam>& params) const {
    std::string sql;
    if (keys_.division.area) {
      sql += "AND CityAreaNo =? ";
      params.emplace_back(*keys_.division.area);
    }
    if (!keys_.roads.empty()) sql += "AND RoadNo " + InList(keys_.roads, params) + " ";
    if (!keys_.sections.empty()) sql += "AND SectionNo " + InList(keys_.sections, params) + " ";
    if (level_.underLanes && !keys_.lanes.empty()) {
      sql += "AND LaneNo " + InList(keys_.lanes, params) + " ";
    }
    return sql;
  }

  // The candidates' statement up to the name test; columns: name, number,
  // English name, zip code, post code, city, district.
  std::string Head(std::vector<SqlParam>& params) const {
    // Pushes the city first, then the condition parameters through NamedConditions.
    params.emplace_back(keys_.division.city);
    return "Select " + name_ + ", " + std::string(level_.no) +
           ", EnglishSentence, ZipCode, PostCode, CityNo, CityAreaNo" + from_ + "? " +
           NamedConditions(params);
  }

  OdbcConnection& db_;
  const Level& level_;
  LevelKeys keys_;
  const std::string contains_;  // " AND <test> "
  const std::string name_;
  const std::string table_;
  const std::string from_;
};

// Returns false without querying when the kind is not ODBC, when the level's marker is absent, or
// when any stored key list cannot be read.
bool RunLevel(AddressParser& parser, OdbcConnection& db, ParseResult& record, const Level& level,
              LevelFields fields) {
  if (!IsOdbcDialect(parser.Kind())) return false;
  if (!lane_alley::LevelStageApplies(record, level)) return false;
  const std::optional<OdbcDivisionKeys> division = ReadOdbcDivisionKeys(record);
  const auto roads = ReadKeyList(FieldText(record.RoadNoList));
  const auto sections = ReadKeyList(FieldText(record.SectionNoList));
  // A lane run has no lanes to narrow by, so it gets an engaged but empty list instead of reading
  // LaneNoList.
  const auto lanes = level.underLanes ? ReadKeyList(FieldText(record.LaneNoList))
                                      : std::optional<std::vector<std::int64_t>>(std::in_place);
  if (!division || !roads || !sections || !lanes) return false;
  OdbcLevelRows rows(db, parser.Kind(), level,
                    {*division, std::move(*roads), std::move(*sections), std::move(*lanes)});
  return lane_alley::ChooseLevel(parser, record, level, fields, rows);
}

}  // namespace

// Fills the lane fields of the record.
bool MatchLaneOdbc(AddressParser& parser, OdbcConnection& db, ParseResult& record) {
  return RunLevel(parser, db, record, kLane,
                  {record.LaneNumber, record.LaneName, record.LaneNoList, record.LaneEnglish});
}

// Fills the alley fields, narrowed by the lanes already found.
bool MatchAlleyOdbc(AddressParser& parser, OdbcConnection& db, ParseResult& record) {
  return RunLevel(parser, db, record, kAlley,
                  {record.AlleyNumber, record.AlleyName, record.AlleyNoList, record.AlleyEnglish});
}

}  // namespace qgx::addressparser
