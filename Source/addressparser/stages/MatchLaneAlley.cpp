// MatchLane and MatchAlley: the lane (巷) of the roads and sections found,
// and the alley (弄) of the lanes found, both one stage run with the words of
// its level (LaneAlleyChoice); the SQLite kind's rows come through
// AddressRows.
//
// Lanes also read 十 in their numbers (十巷 is 10, 十五巷 15, 二十巷 20,
// 二十三巷 23); alleys read digits only, so 十弄 is searched as a name.
#include <string>

#include "addressparser/parse/AddressParser.h"
#include "addressparser/rows/AddressRows.h"
#include "addressparser/stages/LaneAlleyChoice.h"
#include "addressparser/stages/OdbcStages.h"
#include "addressparser/stages/StreetStage.h"

namespace qgx::addressparser {
namespace {

using lane_alley::kAlley;
using lane_alley::kLane;
using lane_alley::Level;
using lane_alley::LevelFields;

// The keys that narrow a level's rows, in statement form.
struct LevelKeys {
  DivisionKeys division;
  std::string roads;
  std::string sections;
  std::string lanes;  // the alley level only
};

class SqliteLevelRows final : public lane_alley::LevelRows {
 public:
  SqliteLevelRows(AddressRows& db, const Level& level, const LevelKeys& keys)
      : db_(db),
        request_{.table = level.underLanes ? StreetTable::Alley : StreetTable::Lane,
                 .city = keys.division.city,
                 .area = keys.division.area,
                 .roads = keys.roads,
                 .sections = keys.sections,
                 .lanes = keys.lanes} {}

  QueryRows Numbered(std::int64_t value) override {
    StreetRequest request = Request(StreetQuery::Numbered, {});
    request.number = value;
    return db_.Query(request);
  }

  QueryRows Candidates(std::u16string_view search) override {
    return db_.Query(Request(StreetQuery::Candidates, search));
  }

  bool AnyOtherLength(std::u16string_view name, std::u16string_view search) override {
    StreetRequest request = Request(StreetQuery::OtherLength, search);
    request.length = NameLength(name);
    return !db_.Query(request).empty();
  }

  QueryRows Longest(std::u16string_view search) override {
    return db_.Query(Request(StreetQuery::Longest, search));
  }

 private:
  // The query, as values (RowStatements makes its statement).
  StreetRequest Request(StreetQuery query, std::u16string_view text) const {
    StreetRequest request = request_;
    request.query = query;
    request.text = text;
    return request;
  }

  AddressRows& db_;
  const StreetRequest request_;  // the keys of this run
};

bool RunLevel(AddressParser& parser, AddressRows* db, ParseResult& record, const Level& level,
              LevelFields fields) {
  if (db == nullptr) return false;
  if (!lane_alley::LevelStageApplies(record, level)) return false;
  const std::optional<DivisionKeys> division = ReadDivisionKeys(record);
  const std::optional<std::string> roads = OptionalKeyListSql(FieldText(record.RoadNoList));
  const std::optional<std::string> sections = OptionalKeyListSql(FieldText(record.SectionNoList));
  const std::optional<std::string> lanes =
      level.underLanes ? OptionalKeyListSql(FieldText(record.LaneNoList)) : std::string();
  if (!division || !roads || !sections || !lanes) return false;
  const LevelKeys keys{*division, *roads, *sections, *lanes};
  SqliteLevelRows rows(*db, level, keys);
  return lane_alley::ChooseLevel(parser, record, level, fields, rows);
}

}  // namespace

bool AddressParser::MatchLane(ParseResult& record) {
  if (odbc_ != nullptr) return MatchLaneOdbc(*this, *odbc_, record);
  if (kind_ != DatabaseKind::SQLite) return false;
  return RunLevel(*this, rows_.get(), record, kLane,
                  {record.LaneNumber, record.LaneName, record.LaneNoList, record.LaneEnglish});
}

bool AddressParser::MatchAlley(ParseResult& record) {
  if (odbc_ != nullptr) return MatchAlleyOdbc(*this, *odbc_, record);
  if (kind_ != DatabaseKind::SQLite) return false;
  return RunLevel(*this, rows_.get(), record, kAlley,
                  {record.AlleyNumber, record.AlleyName, record.AlleyNoList, record.AlleyEnglish});
}

}  // namespace qgx::addressparser
