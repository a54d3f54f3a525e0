// The neighbourhood stage of the "SQL" and "Access" kinds: the Neighbor row
// of the city, district and village whose number rule admits the number
// read before 鄰.
#include <string>
#include <vector>

#include "addressparser/db/OdbcConnection.h"
#include "addressparser/db/OdbcDialect.h"
#include "addressparser/parse/AddressParser.h"
#include "addressparser/stages/OdbcStages.h"
#include "addressparser/stages/StageRecord.h"

namespace qgx::addressparser {
namespace {

// Flag % 16 the range (0 and 8 any number, 1 up to Number1, 2 from Number1,
// 4 from Number1 to Number2), Flag / 16 the side (0 both, 1 odd, 2 even);
// every "?" is the number.
constexpr std::string_view kSqlServerNumberRule =
    "(Flag%16 = 0 or Flag%16 = 1 AND ? <= number1 or Flag%16 = 2 and ? >= Number1 or "
    "Flag%16 = 4 and ? Between Number1 AND Number2 or Flag%16 = 8) AND (Flag/16 = 0 or "
    "Flag/16 = 1 and ? % 2 = 1 or Flag/16=2 and ? %2 = 0) ";
constexpr std::string_view kAccessNumberRule =
    "(Flag Mod 16 = 0 or Flag Mod 16 = 1 AND ? <= number1 or Flag Mod 16 = 2 and ? >= Number1 or "
    "Flag Mod 16 = 4 and ? Between Number1 AND Number2 or Flag Mod 16 = 8) AND (Flag\\16 = 0 or "
    "Flag\\16 = 1 and ?  Mod  2 = 1 or Flag\\16=2 and ?  Mod 2 = 0) ";
constexpr int kNumberRuleUses = 5;

// A key bound as the number the column holds; a text that is no key stays
// text and matches no row.
SqlParam KeyParam(std::u16string_view text) {
  if (const auto key = KeyValue(text)) return *key;
  return text;
}

}  // namespace

bool MatchNeighborRowOdbc(AddressParser& parser, OdbcConnection& db, ParseResult& record,
                         std::int32_t number) {
  if (!IsOdbcDialect(parser.Kind())) return false;
  std::string sql = "Select NeighborNo, PostCode, ZipCode From Neighbor Where CityNo = ? AND ";
  std::vector<SqlParam> params{KeyParam(FieldText(record.CityNo))};
  if (!IsEmpty(record.CityAreaNo)) {
    sql += "CityAreaNo =? AND ";
    params.push_back(KeyParam(FieldText(record.CityAreaNo)));
  }
  if (!IsEmpty(record.VillageNo)) {
    sql += "VillageNo =? AND ";
    params.emplace_back(FieldText(record.VillageNo));  // a village number is text
  }
  sql += parser.Kind() == DatabaseKind::Access ? kAccessNumberRule : kSqlServerNumberRule;
  params.insert(params.end(), kNumberRuleUses, SqlParam(std::int64_t{number}));

  const QueryRows rows = db.Query(sql, params);
  if (rows.empty()) return false;
  SetField(record.NeighborNo, rows.Text(0, 0));
  SetFieldUnlessNull(record.PostCode, rows, 0, 1);
  SetFieldUnlessNull(record.ZipCode, rows, 0, 2);
  return true;
}

}  // namespace qgx::addressparser
