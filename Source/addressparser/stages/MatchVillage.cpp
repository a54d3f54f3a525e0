// MatchVillage: finds the village or urban village (a name ending in 村 or
// 里) of the city, and of the district when one is known, in the working
// text; a village of a district the address did not name fixes the district.
//
// The SQLite kind searches the name in the whole working text, so a village
// named before Position also counts; the first row the database returns
// wins, not the longest name.
#include <string>

#include "addressparser/parse/AddressParser.h"
#include "addressparser/stages/DivisionStatements.h"
#include "addressparser/stages/StageRecord.h"

namespace qgx::addressparser {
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

bool AddressParser::MatchVillage(ParseResult& record) {
  if (!MarkerFollows(record)) return false;
  if (!HasDivisionStatements(*this)) return false;

  // The SQLite kind searches the whole text, the "SQL" and "Access" kinds
  // the text from Position.
  const std::u16string_view work =
      kind_ == DatabaseKind::SQLite ? FieldText(record.WorkAddress) : UnconsumedText(record);
  const QueryRows rows =
      IsEmpty(record.CityAreaNo)
          ? RunDivisionStatement(*this, StatementId::VillageInCity, {FieldText(record.CityNo), work})
          : RunDivisionStatement(*this, StatementId::VillageInArea,
                                 {FieldText(record.CityNo), FieldText(record.CityAreaNo), work});
  if (rows.empty()) return false;

  SetField(record.VillageName, rows.Text(0, kName));
  SetField(record.VillageNo, rows.Text(0, kNo));
  SetFieldUnlessNull(record.ZipCode, rows, 0, kZipCode);
  SetFieldUnlessNull(record.PostCode, rows, 0, kPostCode);
  const std::u16string_view name = FieldText(record.VillageName);
  const std::size_t at = FieldText(record.WorkAddress).find(name);
  if (at != std::u16string_view::npos) {
    record.Position = static_cast<std::int32_t>(at + name.size());
  }
  if (IsEmpty(record.CityAreaNo)) LookupCityArea(record, rows.Text(0, kCityAreaNo));
  return true;
}

}  // namespace qgx::addressparser
