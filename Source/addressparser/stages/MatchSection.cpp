// MatchSection: finds the section (一段, 二段, ...) of the roads found in the
// unconsumed text, searched with Arabic numbers as Chinese numerals (2段 is
// found as 二段).
//
// One candidate is taken whole. Of several sections in the text the longest
// name wins (十一段 over 一段): one is taken whole; several of that length
// (one section name on several of the road numbers) give the first one's
// name and all their numbers to SectionNoList and leave codes and district
// as they are.
#include <algorithm>
#include <string>

#include "addressparser/rows/StageRows.h"
#include "addressparser/stages/KeyList.h"
#include "addressparser/stages/Stages.h"
#include "addressparser/stages/StreetStage.h"

namespace qgx::addressparser::stages {
namespace {

// Columns of every section query.
enum SectionColumn : int {
  kSectionName = 0,
  kSectionNo = 1,
  kSectionEnglish = 2,
  kSectionZipCode = 3,
  kSectionPostCode = 4,
  kSectionCityAreaNo = 5,
};

// The section queries of the city (and district, when known) on the roads
// found, as values.
class SectionRequests {
 public:
  SectionRequests(StageRows& rows, const DivisionKeys& keys, const std::string& roads)
      : rows_(rows), keys_(keys), roads_(roads) {}

  // False when the source cannot bind the keys: the stage then runs nothing.
  bool Bound() const { return rows_.BindsKeys(Request(StreetQuery::Candidates, {})); }

  // The sections whose name stands in search.
  QueryRows Candidates(std::u16string_view search) { return rows_.Street(Request(StreetQuery::Candidates, search)); }

  // Of several candidates, the ones whose name without trailing blanks is
  // the longest. The longest of the candidates' lengths goes with the
  // request, for a source that compares with it instead of asking a
  // sub-select.
  QueryRows Longest(std::u16string_view search, const QueryRows& candidates) {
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

// Position goes just after the first occurrence in the whole working text
// of the section name's last character (normally 段); otherwise it stays.
void ApplyPositionRule(ParseResult& r) {
  const auto after = IndexAfter(FieldText(r.WorkAddress), LastCharacter(FieldText(r.SectionName)));
  if (after) r.Position = *after;
}

bool Fill(StageRows& source, ParseResult& r, const QueryRows& rows) {
  SetField(r.SectionName, rows.Text(0, kSectionName));
  SetField(r.SectionNoList, RowKey(rows, 0, kSectionNo));
  SetUnlessNull(r.SectionEnglish, rows, 0, kSectionEnglish);
  SetUnlessNull(r.ZipCode, rows, 0, kSectionZipCode);
  SetUnlessNull(r.PostCode, rows, 0, kSectionPostCode);
  if (IsEmpty(r.CityAreaNo)) TakeDistrict(source, r, rows, 0, kSectionCityAreaNo);
  ApplyPositionRule(r);
  return true;
}

// True when the stage has anything to look for: a 段 in the unconsumed text
// and roads found.
bool SectionStageApplies(const ParseResult& record) {
  return UnconsumedText(record).find(u'段') != std::u16string_view::npos && !IsEmpty(record.RoadNoList);
}

bool ChooseSection(StageRows& rows, ParseResult& r, SectionRequests& source) {
  const std::u16string search = NumeralSearchText(UnconsumedText(r));
  const QueryRows candidates = source.Candidates(search);
  if (candidates.empty()) return false;
  if (candidates.size() == 1) return Fill(rows, r, candidates);

  const QueryRows longest = source.Longest(search, candidates);
  if (longest.empty()) return false;
  if (longest.size() == 1) return Fill(rows, r, longest);

  SetField(r.SectionName, longest.Text(0, kSectionName));
  SetUnlessNull(r.SectionEnglish, longest, 0, kSectionEnglish);
  KeyListBuilder list(FieldCapacity(r.SectionNoList));
  for (std::size_t i = 0; i < longest.size(); ++i) list.Add(longest.Int(i, kSectionNo));
  SetField(r.SectionNoList, list.Text());
  ApplyPositionRule(r);
  return true;
}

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
