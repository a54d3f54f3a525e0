// MatchRoad: finds the road or street of the city (and of the district, when
// known) in the unconsumed text (RoadChoice).
//
// Where the kinds' choices differ, each keeps its own: the SQLite kind reads
// several candidates of different lengths grouped by name (in a city that
// may drop its district the first of the longest names wins; in a known
// district of a city that keeps it, several longest names all go to the
// list), and a single candidate found only as written takes only the codes
// of its row that are not empty. The "SQL" and "Access" kinds ask one query
// for the longest names whether the city keeps its district or not; after
// several candidates Position moves only when the road name itself stands in
// the text; the text after the road is read as written; a name found only as
// written takes the codes of its row where they are not NULL.
#include <algorithm>
#include <string>

#include "addressparser/rows/StageRows.h"
#include "addressparser/stages/KeyList.h"
#include "addressparser/stages/RoadChoice.h"
#include "addressparser/stages/Stages.h"
#include "addressparser/stages/StreetStage.h"

namespace qgx::addressparser::stages {
namespace {

StreetRequest RoadRequest(const DivisionKeys& keys, StreetQuery query, std::u16string_view text) {
  return {.table = StreetTable::Road, .query = query, .city = keys.city, .area = keys.area, .text = text};
}

// The road queries of the record's city and district, as both kinds' choices ask them.
class RoadRows : public RoadChoice {
 protected:
  RoadRows(StageRows& rows, ParseResult& record, RetryCodes retryCodes, const DivisionKeys& keys)
      : RoadChoice(rows, record, retryCodes), keys_(keys) {}

  QueryRows Rows(StreetQuery query, std::u16string_view text) { return rows_.Street(RoadRequest(keys_, query, text)); }

  QueryRows Candidates(std::u16string_view text) override { return Rows(StreetQuery::Candidates, text); }

  bool AnyOtherLength(std::u16string_view name, std::u16string_view search) override {
    StreetRequest request = RoadRequest(keys_, StreetQuery::OtherLength, search);
    request.length = rows_.NameLength(name);
    return rows_.AnyStreet(request);
  }

 private:
  const DivisionKeys& keys_;
};

// The choice of the SQLite kind.
class RoadStage final : public RoadRows {
 public:
  RoadStage(StageRows& rows, ParseResult& record, const DivisionKeys& keys)
      : RoadRows(rows, record, RetryCodes::UnlessEmpty, keys) {}

 private:
  QueryRows Grouped(std::u16string_view search) { return Rows(StreetQuery::Grouped, search); }

  bool Longest(std::u16string_view search, bool fixed) override {
    return fixed ? LongestNamesInDistrict(search) : LongestName(search);
  }

  bool OneNameInDistricts(const QueryRows& candidates) override {
    SetField(r_.RoadName, candidates.Text(0, kName));
    ApplyPositionRule();
    SetUnlessNull(r_.RoadEnglish, candidates, 0, kEnglish);
    WalkCandidates(candidates, NumeralSearchText(UnconsumedText(r_)));
    return true;
  }

  bool OneNameInDistrict(const QueryRows& candidates) override {
    if (!TakeAgreeingName(candidates)) return false;
    if (const auto after = IndexAfter(FieldText(r_.WorkAddress), candidates.Text(0, kName))) {
      r_.Position = *after;
    }
    WalkCandidates(candidates, UnconsumedText(r_));
    return true;
  }

  // Candidates of different lengths in a city that may drop its district:
  // the first of the longest names wins.
  bool LongestName(std::u16string_view search) {
    const QueryRows grouped = Grouped(search);
    if (grouped.empty()) return false;
    std::size_t winner = 0;
    for (std::size_t i = 1; i < grouped.size(); ++i) {
      if (NameLength(grouped.Text(i, kName)) > NameLength(grouped.Text(winner, kName))) {
        winner = i;
      }
    }
    SetField(r_.RoadName, grouped.Text(winner, kName));
    SetField(r_.RoadNoList, RowKey(grouped, winner, kNo));
    SetField(r_.RoadEnglish, grouped.Text(winner, kEnglish));
    SetField(r_.ZipCode, grouped.Text(winner, kZip));
    SetField(r_.PostCode, grouped.Text(winner, kPost));
    if (IsEmpty(r_.CityAreaNo)) TakeDistrict(rows_, r_, grouped, winner, kArea);
    ApplyPositionRule();
    return true;
  }

  // Candidates of different lengths in a known district of a city that keeps
  // its district: the longest names; several of them all go to the list.
  bool LongestNamesInDistrict(std::u16string_view search) {
    const QueryRows grouped = Grouped(search);
    if (grouped.empty()) return false;
    std::size_t greatest = 0;
    for (std::size_t i = 0; i < grouped.size(); ++i) {
      greatest = std::max(greatest, NameLength(grouped.Text(i, kName)));
    }
    std::size_t first = grouped.size();
    std::size_t count = 0;
    for (std::size_t i = 0; i < grouped.size(); ++i) {
      if (NameLength(grouped.Text(i, kName)) != greatest) continue;
      if (count++ == 0) first = i;
    }
    SetField(r_.RoadName, grouped.Text(first, kName));
    if (count == 1) {
      SetField(r_.RoadNoList, RowKey(grouped, first, kNo));
      SetUnlessEmpty(r_.RoadEnglish, grouped, first, kEnglish);
      SetUnlessEmpty(r_.ZipCode, grouped, first, kZip);
      SetUnlessEmpty(r_.PostCode, grouped, first, kPost);
    } else {
      SetField(r_.RoadEnglish, grouped.Text(first, kEnglish));
      KeyListBuilder list(FieldCapacity(r_.RoadNoList));
      for (std::size_t i = 0; i < grouped.size(); ++i) {
        if (NameLength(grouped.Text(i, kName)) == greatest) list.Add(grouped.Int(i, kNo));
      }
      SetField(r_.RoadNoList, list.Text());
    }
    ApplyPositionRule();
    return true;
  }
};

// The choice of the "SQL" and "Access" kinds.
class RoadStageOdbc final : public RoadRows {
 public:
  RoadStageOdbc(StageRows& rows, ParseResult& record, const DivisionKeys& keys)
      : RoadRows(rows, record, RetryCodes::UnlessNull, keys) {}

 private:
  bool OneNameInDistricts(const QueryRows& candidates) override {
    SetField(r_.RoadName, candidates.Text(0, kName));
    MovePastRoadName();
    SetUnlessNull(r_.RoadEnglish, candidates, 0, kEnglish);
    WalkCandidates(candidates, UnconsumedText(r_));
    return true;
  }

  bool OneNameInDistrict(const QueryRows& candidates) override {
    if (!TakeAgreeingName(candidates)) return false;
    MovePastRoadName();
    WalkCandidates(candidates, UnconsumedText(r_));
    return true;
  }

  // Candidates of different lengths: every candidate whose trimmed name has
  // the greatest length. One is taken whole; several give the first one's
  // name and all their numbers.
  bool Longest(std::u16string_view search, bool /*fixed*/) override {
    const QueryRows rows = Rows(StreetQuery::Longest, search);
    if (rows.empty()) return false;
    if (rows.size() == 1) {
      FillFromRow(rows, 0, /*onlyNonEmptyCodes=*/false);
    } else {
      SetField(r_.RoadName, rows.Text(0, kName));
      SetUnlessNull(r_.RoadEnglish, rows, 0, kEnglish);
      KeyListBuilder list(FieldCapacity(r_.RoadNoList));
      for (std::size_t i = 0; i < rows.size(); ++i) list.Add(rows.Int(i, kNo));
      SetField(r_.RoadNoList, list.Text());
    }
    MovePastRoadName();
    return true;
  }
};

}  // namespace

bool MatchRoad(StageRows* rows, ParseResult& record) {
  if (rows == nullptr) return false;
  const std::optional<DivisionKeys> keys = ReadDivisionKeys(record);
  if (!keys) return false;
  if (!rows->BindsKeys(RoadRequest(*keys, StreetQuery::Candidates, {}))) return false;
  if (rows->Dialect() == DatabaseKind::SQLite) return RoadStage(*rows, record, *keys).Run();
  return RoadStageOdbc(*rows, record, *keys).Run();
}

}  // namespace qgx::addressparser::stages
