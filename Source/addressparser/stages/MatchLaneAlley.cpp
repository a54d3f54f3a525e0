// MatchLane and MatchAlley: the lane (巷) of the roads and sections found,
// and the alley (弄) of the lanes found, both one stage run with the words of
// its level (LaneAlleyChoice).
//
// Lanes also read 十 in their numbers (十巷 is 10, 十五巷 15, 二十巷 20,
// 二十三巷 23); alleys read digits only, so 十弄 is searched as a name.
#include <string>

#include "addressparser/rows/StageRows.h"
#include "addressparser/stages/LaneAlleyChoice.h"
#include "addressparser/stages/Stages.h"
#include "addressparser/stages/StreetStage.h"

namespace qgx::addressparser::stages {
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

class LevelRequests final : public lane_alley::LevelRows {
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

  QueryRows Numbered(std::int64_t value) override {
    StreetRequest request = Request(StreetQuery::Numbered, {});
    request.number = value;
    return rows_.Street(request);
  }

  QueryRows Candidates(std::u16string_view search) override {
    return rows_.Street(Request(StreetQuery::Candidates, search));
  }

  bool AnyOtherLength(std::u16string_view name, std::u16string_view search) override {
    StreetRequest request = Request(StreetQuery::OtherLength, search);
    request.length = rows_.NameLength(name);
    return rows_.AnyStreet(request);
  }

  QueryRows Longest(std::u16string_view search) override {
    return rows_.Street(Request(StreetQuery::Longest, search));
  }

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

bool RunLevel(StageRows* rows, ParseResult& record, const Level& level, LevelFields fields) {
  if (rows == nullptr) return false;
  if (!lane_alley::LevelStageApplies(record, level)) return false;
  const std::optional<DivisionKeys> division = ReadDivisionKeys(record);
  const std::optional<std::string> roads = OptionalKeyListSql(FieldText(record.RoadNoList));
  const std::optional<std::string> sections = OptionalKeyListSql(FieldText(record.SectionNoList));
  const std::optional<std::string> lanes =
      level.underLanes ? OptionalKeyListSql(FieldText(record.LaneNoList)) : std::string();
  if (!division || !roads || !sections || !lanes) return false;
  const LevelKeys keys{*division, *roads, *sections, *lanes};
  LevelRequests requests(*rows, level, keys);
  if (!requests.Bound()) return false;
  return lane_alley::ChooseLevel(*rows, record, level, fields, requests);
}

}  // namespace

bool MatchLane(StageRows* rows, ParseResult& record) {
  return RunLevel(rows, record, kLane,
                  {record.LaneNumber, record.LaneName, record.LaneNoList, record.LaneEnglish});
}

bool MatchAlley(StageRows* rows, ParseResult& record) {
  return RunLevel(rows, record, kAlley,
                  {record.AlleyNumber, record.AlleyName, record.AlleyNoList, record.AlleyEnglish});
}

}  // namespace qgx::addressparser::stages
