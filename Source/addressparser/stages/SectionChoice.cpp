/*
 * Picks the section an address names from the rows a SectionRows source offers and writes it into
 * the record. ChooseSection narrows the candidates to those with the longest names. A single row
 * goes through Fill, which copies the name, number, codes and perhaps the district. Several rows
 * of one name merge their numbers into SectionNoList instead. Both paths end in ApplyPositionRule,
 * which moves Position past the section.
 */
#include "addressparser/stages/SectionChoice.h"

#include <string>

#include "addressparser/stages/KeyList.h"
#include "addressparser/stages/StreetStage.h"

namespace qgx::addressparser {
namespace {

// Position goes just after the first occurrence in the whole working text
// of the section name's last character (normally 段); otherwise it stays.
void ApplyPositionRule(ParseResult& r) {
  const auto after =
      IndexAfter(FieldText(r.WorkAddress), LastCharacter(FieldText(r.SectionName)));
  // With an empty section name LastCharacter is empty and IndexAfter gives nullopt, so Position
  // stays. Example: in 中山路2段5號 段 stands at index 4, so Position becomes 5.
  if (after) r.Position = *after;
}

bool Fill(StageRows& source, ParseResult& r, const QueryRows& rows) {
  SetField(r.SectionName, rows.Text(0, kSectionName));
  SetField(r.SectionNoList, RowKey(rows, 0, kSectionNo));
  SetUnlessNull(r.SectionEnglish, rows, 0, kSectionEnglish);
  SetUnlessNull(r.ZipCode, rows, 0, kSectionZipCode);
  SetUnlessNull(r.PostCode, rows, 0, kSectionPostCode);
  // The row's district is taken only when no earlier stage set one.
  if (IsEmpty(r.CityAreaNo)) TakeDistrict(source, r, rows, 0, kSectionCityAreaNo);
  ApplyPositionRule(r);
  return true;
}

}  // namespace

bool SectionStageApplies(const ParseResult& record) {
  return UnconsumedText(record).find(u'段') != std::u16string_view::npos &&
         !IsEmpty(record.RoadNoList);
}

bool ChooseSection(StageRows& rows, ParseResult& r, SectionRows& source) {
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

}  // namespace qgx::addressparser
