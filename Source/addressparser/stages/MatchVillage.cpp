// MatchVillage: finds the village or urban village (a name ending in 村 or
// 里) of the city, and of the district when one is known, in the working
// text; a village of a district the address did not name fixes the district.
//
// The SQLite kind searches the name in the whole working text, so a village
// named before Position also counts; the first row the database returns
// wins, not the longest name.
#include <string>

#include "addressparser/rows/StageRows.h"
#include "addressparser/stages/StageRecord.h"
#include "addressparser/stages/Stages.h"

namespace qgx::addressparser::stages {
namespace {

// Columns of the village statements.
enum VillageColumn { kName = 0, kNo = 1, kZipCode = 2, kPostCode = 3, kCityAreaNo = 4 };

// True when 村 or 里 stands in the unconsumed text, but not as its first
// character.
bool MarkerFollows(const ParseResult& r) {
  const std::size_t at = UnconsumedText(r).find_first_of(u"村里");
  return at != std::u16string_view::npos && at > 0;
}

}  // namespace

bool MatchVillage(StageRows* rows, ParseResult& record) {
  if (!MarkerFollows(record)) return false;
  if (rows == nullptr) return false;

  // The SQLite kind searches the whole text, the "SQL" and "Access" kinds
  // the text from Position.
  const std::u16string_view work =
      rows->Dialect() == DatabaseKind::SQLite ? FieldText(record.WorkAddress) : UnconsumedText(record);
  const QueryRows found =
      IsEmpty(record.CityAreaNo)
          ? rows->Division(StatementId::VillageInCity, {FieldText(record.CityNo), work})
          : rows->Division(StatementId::VillageInArea, {FieldText(record.CityNo), FieldText(record.CityAreaNo), work});
  if (found.empty()) return false;

  SetField(record.VillageName, found.Text(0, kName));
  SetField(record.VillageNo, found.Text(0, kNo));
  SetFieldUnlessNull(record.ZipCode, found, 0, kZipCode);
  SetFieldUnlessNull(record.PostCode, found, 0, kPostCode);
  const std::u16string_view name = FieldText(record.VillageName);
  const std::size_t at = FieldText(record.WorkAddress).find(name);
  if (at != std::u16string_view::npos) {
    record.Position = static_cast<std::int32_t>(at + name.size());
  }
  if (IsEmpty(record.CityAreaNo)) LookupCityArea(rows, record, found.Text(0, kCityAreaNo));
  return true;
}

}  // namespace qgx::addressparser::stages
