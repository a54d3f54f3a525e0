// The lane and alley stages of the "SQL" and "Access" kinds: the steps of
// the SQLite kind (MatchLaneAlley.cpp) with the kind's own statements. A
// name is tested with CharIndex or Instr instead of LIKE and measured with
// Len; whether some candidate has another length is asked of a forward-only
// cursor; every key and number is bound.
#include <algorithm>
#include <string>
#include <vector>

#include "AddressParser.h"
#include "LaneAlleyLevel.h"
#include "AdoConnection.h"
#include "AdoStages.h"
#include "AdoStreetStage.h"

namespace qgx::addressparser {
namespace {

using lane_alley::Decimal;
using lane_alley::FieldRef;
using lane_alley::kAlley;
using lane_alley::kLane;
using lane_alley::kMaxLeadingNumber;
using lane_alley::LeadingNumber;
using lane_alley::Level;
using lane_alley::LevelFields;
using lane_alley::ReadLeadingNumber;

// The keys that narrow a level's rows.
struct LevelKeys {
  AdoDivisionKeys division;
  std::vector<std::int64_t> roads;
  std::vector<std::int64_t> sections;
  std::vector<std::int64_t> lanes;  // the alley level only
};

class LevelStageAdo {
 public:
  LevelStageAdo(AddressParser& parser, AdoConnection& db, ParseResult& record,
                const Level& level, LevelFields fields, LevelKeys keys)
      : parser_(parser), db_(db), r_(record), level_(level), f_(fields), keys_(std::move(keys)),
        contains_(" AND " + ContainmentTest(parser.Kind(), level.name) + " ") {}

  bool Run() {
    const std::u16string_view u = UnconsumedText(r_);
    const LeadingNumber n = ReadLeadingNumber(u, level_);
    if (n.length < u.size() && u[n.length] == level_.marker) {
      return Numbered(n, static_cast<std::int32_t>(FieldText(r_.WorkAddress).size() - u.size()));
    }
    return Named(NumeralSearchText(u));
  }

 private:
  // The district, road, section (and lane) conditions of the numbered query,
  // in the level's order.
  std::string NumberedConditions(std::vector<SqlParam>& params) const {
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

  // A numbered lane or alley: its number and name are recorded and the text
  // consumed whether or not a row is found.
  bool Numbered(const LeadingNumber& n, std::int32_t start) {
    const std::u16string number = Decimal(n.value);
    f_.name.Set(number + level_.marker);
    f_.number.Set(number);
    r_.Position = start + static_cast<std::int32_t>(n.length) + 1;

    // Columns: number, post code, zip code, district.
    std::vector<SqlParam> params{keys_.division.city};
    std::string sql = "SELECT " + std::string(level_.no) + ", PostCode, ZipCode, CityAreaNo FROM " +
                      std::string(level_.table) + " WHERE CityNo=? ";
    sql += NumberedConditions(params) + "AND " + std::string(level_.number) + " = ?";
    params.emplace_back(n.value);
    const QueryRows rows = db_.Query(sql, params);
    if (rows.empty()) return false;
    if (rows.size() == 1) {
      SetUnlessNull(r_.PostCode, rows, 0, 1);
      SetUnlessNull(r_.ZipCode, rows, 0, 2);
      f_.noList.Set(RowKey(rows, 0, 0));
      if (IsEmpty(r_.CityAreaNo)) TakeDistrict(parser_, r_, rows, 0, 3);
      return true;
    }
    SetList(rows, 0);
    return true;
  }

  // A named lane or alley: the names of the level's rows in the search text,
  // the longest winning; several equally long ones all go to the list.
  bool Named(const std::u16string& search) {
    const std::string name(level_.name);
    const std::string table(level_.table);
    const std::string from = " From " + table + " Left Join [Translation] TL ON " + table + "." +
                             name + "=TL.ChineseSentence Where CityNo =";
    // Columns: name, number, English name, zip code, post code, city, district.
    std::vector<SqlParam> headParams{keys_.division.city};
    const std::string head = "Select " + name + ", " + std::string(level_.no) +
                             ", EnglishSentence, ZipCode, PostCode, CityNo, CityAreaNo" + from +
                             "? " + NamedConditions(headParams);
    std::vector<SqlParam> params = headParams;
    params.emplace_back(search);
    const QueryRows rows = db_.Query(head + contains_, params);
    if (rows.empty()) return false;
    if (rows.size() == 1) return FillNamed(rows, 6);

    std::vector<SqlParam> otherParams = headParams;
    otherParams.emplace_back(static_cast<std::int64_t>(TrimmedNameLength(rows.Text(0, 0))));
    otherParams.emplace_back(search);
    if (!db_.HasRows(head + "AND Len(" + name + ") <> ?" + contains_, otherParams)) {
      f_.name.Set(rows.Text(0, 0));
      if (!rows.IsNull(0, 2)) f_.english.Set(rows.Text(0, 2));
      SetList(rows, 1);
      ApplyNamePositionRule();
      return true;
    }

    // Columns: name, number, English name, zip code, post code, district.
    std::vector<SqlParam> longestParams{keys_.division.city};
    std::string longest = "Select " + name + ", " + std::string(level_.no) +
                          ", EnglishSentence, ZipCode, PostCode, CityAreaNo" + from + " ? " +
                          NamedConditions(longestParams) + contains_;
    longestParams.emplace_back(search);
    longestParams.emplace_back(keys_.division.city);
    longest += "AND Len(RTrim(" + name + ")) = (Select Max(A.NameLen) From (Select Len(RTrim(" +
               name + ")) As NameLen From " + table + " Where CityNo = ? " +
               NamedConditions(longestParams) + contains_;
    longestParams.emplace_back(search);
    longest += "Group By " + name + ") A)";
    const QueryRows longestRows = db_.Query(longest, longestParams);
    if (longestRows.empty()) return false;
    if (longestRows.size() == 1) return FillNamed(longestRows, 5);
    f_.name.Set(longestRows.Text(0, 0));
    if (!longestRows.IsNull(0, 2)) f_.english.Set(longestRows.Text(0, 2));
    SetList(longestRows, 1);
    ApplyNamePositionRule();
    return true;
  }

  bool FillNamed(const QueryRows& rows, int areaColumn) {
    f_.name.Set(rows.Text(0, 0));
    f_.noList.Set(RowKey(rows, 0, 1));
    if (!rows.IsNull(0, 2)) f_.english.Set(rows.Text(0, 2));
    SetUnlessNull(r_.ZipCode, rows, 0, 3);
    SetUnlessNull(r_.PostCode, rows, 0, 4);
    ApplyNamePositionRule();
    if (IsEmpty(r_.CityAreaNo)) TakeDistrict(parser_, r_, rows, 0, areaColumn);
    return true;
  }

  // The numbers of every row, replacing what the list held.
  void SetList(const QueryRows& rows, int column) {
    KeyListBuilder list(f_.noList.Capacity());
    for (std::size_t i = 0; i < rows.size(); ++i) list.Add(rows.Int(i, column));
    f_.noList.Set(list.Text());
  }

  // Position goes just after the name's first occurrence in the whole
  // working text, else after the first occurrence of its last character,
  // else to the start.
  void ApplyNamePositionRule() {
    const std::u16string_view work = FieldText(r_.WorkAddress);
    const std::u16string_view name = f_.name.Text();
    if (const auto after = IndexAfter(work, name)) {
      r_.Position = *after;
    } else if (const auto afterLast = IndexAfter(work, LastCharacter(name))) {
      r_.Position = *afterLast;
    } else {
      r_.Position = 0;
    }
  }

  AddressParser& parser_;
  AdoConnection& db_;
  ParseResult& r_;
  const Level& level_;
  LevelFields f_;
  LevelKeys keys_;
  std::string contains_;  // " AND <test> "
};

bool RunLevel(AddressParser& parser, AdoConnection& db, ParseResult& record, const Level& level,
              LevelFields fields) {
  if (!IsAdoDialect(parser.Kind())) return false;
  const std::u16string_view u = UnconsumedText(record);
  if (u.empty() || u.find(level.marker) == std::u16string_view::npos) return false;
  const std::optional<AdoDivisionKeys> division = ReadAdoDivisionKeys(record);
  const auto roads = ReadKeyList(FieldText(record.RoadNoList));
  const auto sections = ReadKeyList(FieldText(record.SectionNoList));
  const auto lanes = level.underLanes ? ReadKeyList(FieldText(record.LaneNoList))
                                      : std::optional<std::vector<std::int64_t>>(std::in_place);
  if (!division || !roads || !sections || !lanes) return false;
  return LevelStageAdo(parser, db, record, level, fields,
                       {*division, std::move(*roads), std::move(*sections), std::move(*lanes)})
      .Run();
}

}  // namespace

bool MatchLaneAdo(AddressParser& parser, AdoConnection& db, ParseResult& record) {
  return RunLevel(parser, db, record, kLane,
                  {record.LaneNumber, record.LaneName, record.LaneNoList, record.LaneEnglish});
}

bool MatchAlleyAdo(AddressParser& parser, AdoConnection& db, ParseResult& record) {
  return RunLevel(parser, db, record, kAlley,
                  {record.AlleyNumber, record.AlleyName, record.AlleyNoList, record.AlleyEnglish});
}

}  // namespace qgx::addressparser
