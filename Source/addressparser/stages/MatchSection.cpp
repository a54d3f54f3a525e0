// MatchSection: finds the section (一段, 二段, ...) of the roads found in the
// unconsumed text (SectionChoice); the SQLite kind's rows come through
// AddressRows.
//
// Of several sections in the text the longest name wins (十一段 over 一段);
// several sections of that length (one section name on several of the road
// numbers) all go to SectionNoList and leave codes and district as they are.
#include <string>

#include "addressparser/db/SqliteAddressConnection.h"
#include "addressparser/parse/AddressParser.h"
#include "addressparser/rows/AddressRows.h"
#include "addressparser/stages/OdbcStages.h"
#include "addressparser/stages/SectionChoice.h"
#include "addressparser/stages/StreetStage.h"

namespace qgx::addressparser {
namespace {

class SqliteSectionRows final : public SectionRows {
 public:
  SqliteSectionRows(AddressRows& db, const DivisionKeys& keys, const std::string& roads)
      : db_(db), keys_(keys), roads_(roads) {}

  QueryRows Candidates(std::u16string_view search) override {
    return db_.Query(Request(StreetQuery::Candidates, search));
  }

  QueryRows Longest(std::u16string_view search, const QueryRows&) override {
    return db_.Query(Request(StreetQuery::Longest, search));
  }

 private:
  // The query, as values (RowStatements makes its statement).
  StreetRequest Request(StreetQuery query, std::u16string_view text) const {
    return {.table = StreetTable::Section,
            .query = query,
            .city = keys_.city,
            .area = keys_.area,
            .roads = roads_,
            .text = text};
  }

  AddressRows& db_;
  const DivisionKeys& keys_;
  const std::string& roads_;
};

}  // namespace

bool AddressParser::MatchSection(ParseResult& record) {
  if (odbc_ != nullptr) return MatchSectionOdbc(*this, *odbc_, record);
  if (kind_ != DatabaseKind::SQLite || rows_ == nullptr) return false;
  if (!SectionStageApplies(record)) return false;
  const std::optional<DivisionKeys> keys = ReadDivisionKeys(record);
  const std::optional<std::string> roads = KeyListSql(FieldText(record.RoadNoList));
  if (!keys || !roads) return false;
  SqliteSectionRows rows(*rows_, *keys, *roads);
  return ChooseSection(*this, record, rows);
}

}  // namespace qgx::addressparser
