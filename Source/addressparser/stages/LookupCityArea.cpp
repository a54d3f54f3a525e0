// LookupCityArea: fills the district fields of a record from a district
// number, for the stages whose row fixes a district the address did not name.
#include "addressparser/rows/StageRows.h"
#include "addressparser/stages/StageRecord.h"
#include "addressparser/stages/Stages.h"

namespace qgx::addressparser::stages {

bool LookupCityArea(StageRows* source, ParseResult& record, std::u16string_view cityAreaNo) {
  SetField(record.CityAreaNo, cityAreaNo);
  if (source == nullptr) return false;
  // Columns: CityAreaName, EnglishSentence, PostCode, ZipCode; a district of
  // another city, or one whose NoFix is "Y", is not taken. The codes come
  // only with a post code: without one the record keeps the codes it has.
  const QueryRows rows =
      source->Division(StatementId::CityAreaByNo, {FieldText(record.CityNo), FieldText(record.CityAreaNo)});
  if (rows.empty()) return false;
  SetField(record.CityAreaName, rows.Text(0, 0));
  SetFieldUnlessNull(record.CityAreaEnglish, rows, 0, 1);
  if (!rows.IsNull(0, 2)) {
    SetField(record.PostCode, rows.Text(0, 2));
    SetFieldUnlessNull(record.ZipCode, rows, 0, 3);
  }
  return true;
}

}  // namespace qgx::addressparser::stages
