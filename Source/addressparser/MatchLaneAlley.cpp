// MatchLane and MatchAlley: the lane (巷) of the roads and sections found,
// and the alley (弄) of the lanes found. Both are one stage run with the
// words of its level: a leading number before the marker (12巷, 三弄) is
// looked up by number and recorded whether or not a row is found; any other
// text is searched for the names of the level's rows, the longest winning.
//
// Lanes also read 十 in their numbers (十巷 is 10, 十五巷 15, 二十巷 20,
// 二十三巷 23); alleys read digits only, so 十弄 is searched as a name.
#include <algorithm>
#include <string>

#include "AddressParser.h"
#include "AddressRows.h"
#include "LaneAlleyLevel.h"
#include "AdoStages.h"
#include "StreetStage.h"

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

class LevelStage {
 public:
  LevelStage(AddressParser& parser, AddressRows& db, ParseResult& record, const Level& level,
             LevelFields fields)
      : parser_(parser), db_(db), r_(record), level_(level), f_(fields) {}

  bool Run(const DivisionKeys& keys, const std::string& roads, const std::string& sections,
           const std::string& lanes) {
    request_ = {.table = level_.underLanes ? StreetTable::Alley : StreetTable::Lane,
                .city = keys.city,
                .area = keys.area,
                .roads = roads,
                .sections = sections,
                .lanes = lanes};
    const std::u16string_view u = UnconsumedText(r_);
    const LeadingNumber n = ReadLeadingNumber(u, level_);
    if (n.length < u.size() && u[n.length] == level_.marker) {
      return Numbered(n, static_cast<std::int32_t>(FieldText(r_.WorkAddress).size() - u.size()),
                      NumberedConditions(keys, roads, sections, lanes), keys.city);
    }
    return Named(NumeralSearchText(u), NamedConditions(keys, roads, sections, lanes), keys.city);
  }

 private:
  std::string NumberedConditions(const DivisionKeys& keys, const std::string& roads,
                                 const std::string& sections, const std::string& lanes) const {
    std::string sql;
    if (!keys.area.empty()) sql += "AND CityAreaNo=" + keys.area + " ";
    const std::string roadCondition = roads.empty() ? "" : "AND RoadNo IN (" + roads + ") ";
    const std::string sectionCondition =
        sections.empty() ? "" : "AND SectionNo IN ( " + sections + ") ";
    if (level_.underLanes) {
      sql += sectionCondition + roadCondition;
      if (!lanes.empty()) sql += "AND LaneNo IN (" + lanes + ") ";
    } else {
      sql += roadCondition + sectionCondition;
    }
    return sql;
  }

  std::string NamedConditions(const DivisionKeys& keys, const std::string& roads,
                              const std::string& sections, const std::string& lanes) const {
    std::string sql;
    if (!keys.area.empty()) sql += "AND CityAreaNo =" + keys.area + " ";
    if (!roads.empty()) sql += "AND RoadNo IN (" + roads + ") ";
    if (!sections.empty()) sql += "AND SectionNo IN (" + sections + ") ";
    if (level_.underLanes && !lanes.empty()) sql += "AND LaneNo IN (" + lanes + ") ";
    return sql;
  }

  // A numbered lane or alley: its number and name are recorded and the text
  // consumed whether or not a row is found.
  bool Numbered(const LeadingNumber& n, std::int32_t start, const std::string& conditions,
                const std::string& city) {
    const std::u16string number = Decimal(n.value);
    f_.name.Set(number + level_.marker);
    f_.number.Set(number);
    r_.Position = start + static_cast<std::int32_t>(n.length) + 1;

    // Columns: number, post code, zip code, district.
    const std::string sql = std::string("SELECT ") + level_.no +
                            ", PostCode, ZipCode, CityAreaNo FROM " + level_.table +
                            " WHERE CityNo=" + city + " " + conditions + "AND " + level_.number +
                            " = " + std::string(number.begin(), number.end());
    StreetRequest request = Request(StreetQuery::Numbered, {});
    request.number = n.value;
    const QueryRows rows = db_.Query(request, sql, {});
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
  bool Named(const std::u16string& search, const std::string& conditions, const std::string& city) {
    const std::string name = level_.name;
    const std::string like = " AND ? like '%%' || " + name + " || '%%'";
    const std::string from = std::string(" From ") + level_.table + " Left Join [Translation] TL ON " +
                             level_.table + "." + name + "=TL.ChineseSentence Where CityNo =";
    const std::string candidatesHead = "Select " + name + ", " + level_.no +
                                       ", EnglishSentence, ZipCode, PostCode, CityNo, CityAreaNo" +
                                       from + city + " " + conditions;
    // Columns: name, number, English name, zip code, post code, city, district.
    const QueryRows rows =
        db_.Query(Request(StreetQuery::Candidates, search), candidatesHead + like, {search});
    if (rows.empty()) return false;
    if (rows.size() == 1) return FillNamed(rows, 6);

    const std::string otherLength = candidatesHead + " AND Length(" + name + ") <> " +
                                    std::to_string(NameLength(rows.Text(0, 0))) + like;
    StreetRequest otherLengthRequest = Request(StreetQuery::OtherLength, search);
    otherLengthRequest.length = NameLength(rows.Text(0, 0));
    if (db_.Query(otherLengthRequest, otherLength, {search}).empty()) {
      f_.name.Set(rows.Text(0, 0));
      if (!rows.IsNull(0, 2)) f_.english.Set(rows.Text(0, 2));
      SetList(rows, 1);
      ApplyNamePositionRule();
      return true;
    }

    // Columns: name, number, English name, zip code, post code, district.
    const std::string longest =
        "Select " + name + ", " + level_.no + ", EnglishSentence, ZipCode, PostCode, CityAreaNo" +
        from + " " + city + " " + conditions + like + " AND Length(RTrim(" + name +
        ")) = (Select Max(A.NameLen) From (Select Length(RTrim(" + name + ")) As NameLen From " +
        level_.table + " Where CityNo = " + city + " " + conditions + like + "Group By " + name +
        ") A)";
    const QueryRows longestRows =
        db_.Query(Request(StreetQuery::Longest, search), longest, {search, search});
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

  // The query of the statement beside it, as values.
  StreetRequest Request(StreetQuery query, std::u16string_view text) const {
    StreetRequest request = request_;
    request.query = query;
    request.text = text;
    return request;
  }

  AddressParser& parser_;
  AddressRows& db_;
  ParseResult& r_;
  const Level& level_;
  LevelFields f_;
  StreetRequest request_{};  // the keys of this run
};

bool RunLevel(AddressParser& parser, AddressRows* db, ParseResult& record, const Level& level,
              LevelFields fields) {
  if (db == nullptr) return false;
  const std::u16string_view u = UnconsumedText(record);
  if (u.empty() || u.find(level.marker) == std::u16string_view::npos) return false;
  const std::optional<DivisionKeys> keys = ReadDivisionKeys(record);
  const std::optional<std::string> roads = OptionalKeyListSql(FieldText(record.RoadNoList));
  const std::optional<std::string> sections = OptionalKeyListSql(FieldText(record.SectionNoList));
  const std::optional<std::string> lanes =
      level.underLanes ? OptionalKeyListSql(FieldText(record.LaneNoList)) : std::string();
  if (!keys || !roads || !sections || !lanes) return false;
  return LevelStage(parser, *db, record, level, fields).Run(*keys, *roads, *sections, *lanes);
}

}  // namespace

bool AddressParser::MatchLane(ParseResult& record) {
  if (ado_ != nullptr) return MatchLaneAdo(*this, *ado_, record);
  if (kind_ != DatabaseKind::SQLite) return false;
  return RunLevel(*this, rows_.get(), record, kLane,
                  {record.LaneNumber, record.LaneName, record.LaneNoList, record.LaneEnglish});
}

bool AddressParser::MatchAlley(ParseResult& record) {
  if (ado_ != nullptr) return MatchAlleyAdo(*this, *ado_, record);
  if (kind_ != DatabaseKind::SQLite) return false;
  return RunLevel(*this, rows_.get(), record, kAlley,
                  {record.AlleyNumber, record.AlleyName, record.AlleyNoList, record.AlleyEnglish});
}

}  // namespace qgx::addressparser
