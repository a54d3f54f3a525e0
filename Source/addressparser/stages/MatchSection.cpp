// MatchSection: finds the section (一段, 二段, ...) of the roads found in the
// unconsumed text (SectionChoice).
//
// Of several sections in the text the longest name wins (十一段 over 一段);
// several sections of that length (one section name on several of the road
// numbers) all go to SectionNoList and leave codes and district as they are.
#include <algorithm>
#include <string>

#include "addressparser/rows/StageRows.h"
#include "addressparser/stages/SectionChoice.h"
#include "addressparser/stages/Stages.h"
#include "addressparser/stages/StreetStage.h"

namespace qgx::addressparser::stages {
namespace {

class SectionRequests final : public SectionRows {
 public:
  SectionRequests(StageRows& rows, const DivisionKeys& keys, const std::string& roads)
      : rows_(rows), keys_(keys), roads_(roads) {}

  // False when the source cannot bind the keys: the stage then runs nothing.
  bool Bound() const { return rows_.BindsKeys(Request(StreetQuery::Candidates, {})); }

  QueryRows Candidates(std::u16string_view search) override {
    return rows_.Street(Request(StreetQuery::Candidates, search));
  }

  // The longest of the candidates' lengths goes with the request, for a
  // source that compares with it instead of asking a sub-select.
  QueryRows Longest(std::u16string_view search, const QueryRows& candidates) override {
    StreetRequest request = Request(StreetQuery::Longest, search);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      request.length = std::max(request.length, rows_.NameLength(candidates.Text(i, kSectionName)));
    }
    return rows_.Street(request);
  }

 private:
  StreetRequest Request(StreetQuery query, std::u16string_view text) const {
    return {.table = StreetTable::Section,
            .query = query,
            .city = keys_.city,
            .area = keys_.area,
            .roads = roads_,
            .text = text};
  }

  StageRows& rows_;
  const DivisionKeys& keys_;
  const std::string& roads_;
};

}  // namespace

bool MatchSection(StageRows* rows, ParseResult& record) {
  if (rows == nullptr) return false;
  if (!SectionStageApplies(record)) return false;
  const std::optional<DivisionKeys> keys = ReadDivisionKeys(record);
  const std::optional<std::string> roads = KeyListSql(FieldText(record.RoadNoList));
  if (!keys || !roads) return false;
  SectionRequests requests(*rows, *keys, *roads);
  if (!requests.Bound()) return false;
  return ChooseSection(*rows, record, requests);
}

}  // namespace qgx::addressparser::stages
