// MatchLane and MatchAlley: the lane (巷) of the roads and sections found,
// and the alley (弄) of the lanes found, both one stage run with the words of
// its level (LaneAlleyLevel).
//
// A leading number before the level's marker (12巷, 三弄) is looked up by
// number and recorded whether or not a row is found; any other text is
// searched, with Arabic numbers as Chinese numerals, for the names of the
// level's rows, the longest winning.
//
// Lanes also read 十 in their numbers (十巷 is 10, 十五巷 15, 二十巷 20,
// 二十三巷 23); alleys read digits only, so 十弄 is searched as a name.
#include <string>

#include "addressparser/rows/StageRows.h"
#include "addressparser/stages/KeyList.h"
#include "addressparser/stages/Stages.h"
#include "addressparser/stages/StreetStage.h"
#include "addressparser/text/LaneAlleyLevel.h"

namespace qgx::addressparser::stages {
namespace {

using lane_alley::Decimal;
using lane_alley::kAlley;
using lane_alley::kLane;
using lane_alley::LeadingNumber;
using lane_alley::Level;
using lane_alley::LevelFields;
using lane_alley::ReadLeadingNumber;

// The keys that narrow a level's rows, in statement form.
struct LevelKeys {
  DivisionKeys division;
  std::string roads;
  std::string sections;
  std::string lanes;  // the alley level only
};

// The queries of a level on the rows of the city (and district) on the
// roads, sections (and, for alleys, lanes) found, as values.
class LevelRequests {
 public:
  LevelRequests(StageRows& rows, const Level& level, const LevelKeys& keys)
      : rows_(rows),
        request_{.table = level.underLanes ? StreetTable::Alley : StreetTable::Lane,
                 .city = keys.division.city,
                 .area = keys.division.area,
                 .roads = keys.roads,
                 .sections = keys.sections,
                 .lanes = keys.lanes} {}

  // False when the source cannot bind the keys: the stage then runs nothing.
  bool Bound() const { return rows_.BindsKeys(request_); }

  // The rows whose level number is number. Columns: number, post code, zip
  // code, district.
  QueryRows Numbered(std::int64_t value) {
    StreetRequest request = Request(StreetQuery::Numbered, {});
    request.number = value;
    return rows_.Street(request);
  }

  // The rows whose name stands in search. Columns: name, number, English
  // name, zip code, post code, city, district.
  QueryRows Candidates(std::u16string_view search) { return rows_.Street(Request(StreetQuery::Candidates, search)); }

  // True when some candidate's name is not as long as name.
  bool AnyOtherLength(std::u16string_view name, std::u16string_view search) {
    StreetRequest request = Request(StreetQuery::OtherLength, search);
    request.length = rows_.NameLength(name);
    return rows_.AnyStreet(request);
  }

  // The candidates whose name without trailing blanks is the longest.
  // Columns: name, number, English name, zip code, post code, district.
  QueryRows Longest(std::u16string_view search) { return rows_.Street(Request(StreetQuery::Longest, search)); }

 private:
  StreetRequest Request(StreetQuery query, std::u16string_view text) const {
    StreetRequest request = request_;
    request.query = query;
    request.text = text;
    return request;
  }

  StageRows& rows_;
  const StreetRequest request_;  // the keys of this run
};

class LevelChoice {
 public:
  LevelChoice(StageRows& rows, ParseResult& record, const Level& level, LevelFields fields, LevelRequests& source)
      : rows_(rows), r_(record), level_(level), f_(fields), source_(source) {}

  bool Run() {
    const std::u16string_view u = UnconsumedText(r_);
    const LeadingNumber n = ReadLeadingNumber(u, level_);
    if (n.length < u.size() && u[n.length] == level_.marker) {
      return Numbered(n, static_cast<std::int32_t>(FieldText(r_.WorkAddress).size() - u.size()));
    }
    return Named(NumeralSearchText(u));
  }

 private:
  // A numbered lane or alley: its number and name are recorded and the text
  // consumed whether or not a row is found.
  bool Numbered(const LeadingNumber& n, std::int32_t start) {
    const std::u16string number = Decimal(n.value);
    f_.name.Set(number + level_.marker);
    f_.number.Set(number);
    r_.Position = start + static_cast<std::int32_t>(n.length) + 1;

    const QueryRows rows = source_.Numbered(n.value);
    if (rows.empty()) return false;
    if (rows.size() == 1) {
      SetUnlessNull(r_.PostCode, rows, 0, 1);
      SetUnlessNull(r_.ZipCode, rows, 0, 2);
      f_.noList.Set(RowKey(rows, 0, 0));
      if (IsEmpty(r_.CityAreaNo)) TakeDistrict(rows_, r_, rows, 0, 3);
      return true;
    }
    SetList(rows, 0);
    return true;
  }

  // A named lane or alley: the names of the level's rows in the search text,
  // the longest winning; several equally long ones all go to the list.
  bool Named(const std::u16string& search) {
    const QueryRows rows = source_.Candidates(search);
    if (rows.empty()) return false;
    if (rows.size() == 1) return FillNamed(rows, 6);

    if (!source_.AnyOtherLength(rows.Text(0, 0), search)) {
      f_.name.Set(rows.Text(0, 0));
      if (!rows.IsNull(0, 2)) f_.english.Set(rows.Text(0, 2));
      SetList(rows, 1);
      ApplyNamePositionRule();
      return true;
    }

    const QueryRows longestRows = source_.Longest(search);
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
    if (IsEmpty(r_.CityAreaNo)) TakeDistrict(rows_, r_, rows, 0, areaColumn);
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

  StageRows& rows_;
  ParseResult& r_;
  const Level& level_;
  LevelFields f_;
  LevelRequests& source_;
};

// True when the unconsumed text holds the level's marker (the stage has
// nothing to look for otherwise).
bool LevelStageApplies(const ParseResult& record, const Level& level) {
  const std::u16string_view u = UnconsumedText(record);
  return !u.empty() && u.find(level.marker) != std::u16string_view::npos;
}

bool RunLevel(StageRows* rows, ParseResult& record, const Level& level, LevelFields fields) {
  if (rows == nullptr) return false;
  if (!LevelStageApplies(record, level)) return false;
  const std::optional<DivisionKeys> division = ReadDivisionKeys(record);
  const std::optional<std::string> roads = OptionalKeyListSql(FieldText(record.RoadNoList));
  const std::optional<std::string> sections = OptionalKeyListSql(FieldText(record.SectionNoList));
  const std::optional<std::string> lanes =
      level.underLanes ? OptionalKeyListSql(FieldText(record.LaneNoList)) : std::string();
  if (!division || !roads || !sections || !lanes) return false;
  const LevelKeys keys{*division, *roads, *sections, *lanes};
  LevelRequests requests(*rows, level, keys);
  if (!requests.Bound()) return false;
  return LevelChoice(*rows, record, level, fields, requests).Run();
}

}  // namespace

bool MatchLane(StageRows* rows, ParseResult& record) {
  return RunLevel(rows, record, kLane, {record.LaneNumber, record.LaneName, record.LaneNoList, record.LaneEnglish});
}

bool MatchAlley(StageRows* rows, ParseResult& record) {
  return RunLevel(rows, record, kAlley,
                  {record.AlleyNumber, record.AlleyName, record.AlleyNoList, record.AlleyEnglish});
}

}  // namespace qgx::addressparser::stages
