// MatchSection: finds the section (一段, 二段, ...) of the roads found in the
// unconsumed text (SectionChoice); the SQLite kind's rows come through
// AddressRows.
//
// Of several sections in the text the longest name wins (十一段 over 一段);
// several sections of that length (one section name on several of the road
// numbers) all go to SectionNoList and leave codes and district as they are.
#include <string>

#include "AddressParser.h"
#include "AddressRows.h"
#include "OdbcStages.h"
#include "SectionChoice.h"
#include "SqliteAddressConnection.h"
#include "StreetStage.h"

namespace qgx::addressparser {
namespace {

constexpr std::string_view kLike = " AND ? like '%%' || SectionName || '%%'";

class SqliteSectionRows final : public SectionRows {
 public:
  SqliteSectionRows(AddressRows& db, const DivisionKeys& keys, const std::string& roads)
      : db_(db), keys_(keys), roads_(roads) {
    conditions_ = keys.city + " AND ";
    if (!keys.area.empty()) conditions_ += "CityAreaNo = " + keys.area + " AND ";
    conditions_ += "RoadNo IN (" + roads + ")";
    candidates_ =
        "Select SectionName, SectionNo, EnglishSentence, ZipCode, PostCode, CityAreaNo From "
        "[Section] Left Join [Translation] TL ON [Section].SectionName = TL.ChineseSentence "
        "Where CityNo = " +
        conditions_ + std::string(kLike);
  }

  QueryRows Candidates(std::u16string_view search) override {
    return db_.Query(Request(StreetQuery::Candidates, search), candidates_, {search});
  }

  QueryRows Longest(std::u16string_view search, const QueryRows&) override {
    const std::string longest =
        candidates_ +
        " AND Length(RTrim(SectionName)) = (Select Max(A.NameLen) From "
        "(Select Length(RTrim(SectionName)) As NameLen From Section Where CityNo =  " +
        conditions_ + std::string(kLike) + " Group By SectionName) A)";
    return db_.Query(Request(StreetQuery::Longest, search), longest, {search, search});
  }

 private:
  // The query of the statement beside it, as values.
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
  std::string conditions_;  // from the city number up to the road list
  std::string candidates_;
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
