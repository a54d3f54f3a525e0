/*
 * Runs the road stage that every kind shares. Run searches the unconsumed text through the kind's
 * Candidates. A single row goes to One, and several rows go to Several, which hands them to the
 * kind's virtual branches. FillFromRow, TakeAgreeingName, WalkCandidates and the two position
 * helpers all write into the shared record r_, and the kinds' overrides call them too.
 */
#include "addressparser/stages/RoadChoice.h"

#include <string>

#include "addressparser/stages/KeyList.h"
#include "addressparser/stages/StreetStage.h"

namespace qgx::addressparser {

bool RoadChoice::Run() {
  const std::u16string plain(UnconsumedText(r_));
  const std::u16string search = NumeralSearchText(plain);
  const QueryRows candidates = Candidates(search);
  // A candidate found through the numerals writes every code that is not NULL, whatever
  // retryCodes_ says.
  if (candidates.size() == 1) return One(candidates, /*onlyNonEmptyCodes=*/false);
  if (candidates.size() > 1) return Several(candidates, search);
  // A name written with Arabic digits in the database is found as written;
  // only a single such candidate is trusted.
  if (search == plain) return false;
  const QueryRows retry = Candidates(plain);
  // With RetryCodes::UnlessEmpty, an empty code in the row does not overwrite the record's code.
  return retry.size() == 1 && One(retry, retryCodes_ == RetryCodes::UnlessEmpty);
}

bool RoadChoice::One(const QueryRows& rows, bool onlyNonEmptyCodes) {
  // A city that keeps its district rejects even a single road while no district text was read.
  if (IsEmpty(r_.CityAreaText) && IsFixedDistrictCity(r_)) return false;
  FillFromRow(rows, 0, onlyNonEmptyCodes);
  ApplyPositionRule();
  return true;
}

bool RoadChoice::Several(const QueryRows& candidates, std::u16string_view search) {
  const bool fixed = IsFixedDistrictCity(r_);
  // A city that keeps its district takes nothing from several roads while
  // the district is unknown.
  if (fixed && IsEmpty(r_.CityAreaNo)) return false;
  // The first candidate's length is the yardstick: any candidate of another length means a name
  // and longer names that contain it.
  if (AnyOtherLength(candidates.Text(0, kName), search)) return Longest(search, fixed);
  return fixed ? OneNameInDistrict(candidates) : OneNameInDistricts(candidates);
}

void RoadChoice::FillFromRow(const QueryRows& rows, std::size_t row, bool onlyNonEmptyCodes) {
  SetField(r_.RoadName, rows.Text(row, kName));
  SetField(r_.RoadNoList, RowKey(rows, row, kNo));
  SetUnlessNull(r_.RoadEnglish, rows, row, kEnglish);
  if (onlyNonEmptyCodes) {
    SetUnlessEmpty(r_.ZipCode, rows, row, kZip);
    SetUnlessEmpty(r_.PostCode, rows, row, kPost);
  } else {
    SetUnlessNull(r_.ZipCode, rows, row, kZip);
    SetUnlessNull(r_.PostCode, rows, row, kPost);
  }
  // A district already set by an earlier stage is kept; the row's district is used only when none
  // is known.
  if (IsEmpty(r_.CityAreaNo)) TakeDistrict(rows_, r_, rows, row, kArea);
}

bool RoadChoice::TakeAgreeingName(const QueryRows& candidates) {
  const std::u16string_view firstName = candidates.Text(0, kName);
  const std::u16string_view firstPost = candidates.Text(0, kPost);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // A row fails only when it differs from the first in both name and post code. A row whose post
    // code is NULL is compared with an empty name.
    const std::u16string_view name = candidates.IsNull(i, kPost) ? std::u16string_view() : candidates.Text(i, kName);
    if (name != firstName && candidates.Text(i, kPost) != firstPost) return false;
  }
  SetField(r_.RoadName, firstName);
  SetUnlessNull(r_.RoadEnglish, candidates, 0, kEnglish);
  return true;
}

void RoadChoice::WalkCandidates(const QueryRows& candidates, std::u16string_view rest) {
  // When 段 or 街 follows the road, only the numbers are collected, and the codes and district are
  // left as they are.
  const bool takeCodes = rest.find(u'段') == std::u16string_view::npos && rest.find(u'街') == std::u16string_view::npos;
  KeyListBuilder list(FieldCapacity(r_.RoadNoList));
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (takeCodes) {
      SetUnlessNull(r_.ZipCode, candidates, i, kZip);
      if (!candidates.IsNull(i, kPost)) {
        SetField(r_.PostCode, candidates.Text(i, kPost));
        // Each row with a post code overwrites the one before it, so the last such row decides the
        // post code and district.
        TakeDistrict(rows_, r_, candidates, i, kArea);
      }
    }
    list.Add(candidates.Int(i, kNo));
  }
  SetField(r_.RoadNoList, list.Text());
}

void RoadChoice::ApplyPositionRule() {
  const std::u16string_view work = FieldText(r_.WorkAddress);
  const std::u16string_view name = FieldText(r_.RoadName);
  if (const auto after = IndexAfter(work, name)) {
    r_.Position = *after;
  } else if (const auto afterLast = IndexAfter(work, LastCharacter(name))) {
    r_.Position = *afterLast;
  }
}

void RoadChoice::MovePastRoadName() {
  // Unlike ApplyPositionRule there is no last-character fallback, so a name that does not stand in
  // the text leaves Position unchanged.
  if (const auto after = IndexAfter(FieldText(r_.WorkAddress), FieldText(r_.RoadName))) {
    r_.Position = *after;
  }
}

}  // namespace qgx::addressparser
