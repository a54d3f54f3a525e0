// The section stage of the "SQL" and "Access" kinds: the choice of the
// SQLite kind (SectionChoice) over the kind's own statements. SQL Server
// finds the longest names with a query; for Access the stage measures the
// candidates itself and asks for the names of that length.
#include <algorithm>
#include <string>
#include <vector>

#include "addressparser/db/OdbcConnection.h"
#include "addressparser/parse/AddressParser.h"
#include "addressparser/stages/OdbcStages.h"
#include "addressparser/stages/OdbcStreetStage.h"
#include "addressparser/stages/SectionChoice.h"

namespace qgx::addressparser {
namespace {

class OdbcSectionRows final : public SectionRows {
 public:
  OdbcSectionRows(OdbcConnection& db, DatabaseKind kind, const OdbcDivisionKeys& keys,
                 std::vector<std::int64_t> roads)
      : db_(db), kind_(kind), keys_(keys), roads_(std::move(roads)),
        contains_(ContainmentTest(kind, "SectionName")) {}

  QueryRows Candidates(std::u16string_view search) override {
    params_.clear();
    candidates_ =
        "Select SectionName, SectionNo, EnglishSentence, ZipCode, PostCode, CityAreaNo From "
        "[Section] Left Join [Translation] TL ON [Section].SectionName = TL.ChineseSentence "
        "Where CityNo =" +
        Conditions(params_, "CityAreaNo =", search);
    return db_.Query(candidates_, params_);
  }

  QueryRows Longest(std::u16string_view search, const QueryRows& candidates) override {
    return kind_ == DatabaseKind::Access ? LongestByLength(candidates)
                                         : LongestByQuery(search);
  }

 private:
  // From the city number to the name test: "? AND [area] RoadNo IN (...)
  // AND <test>", its values appended to params.
  std::string Conditions(std::vector<SqlParam>& params, std::string_view areaColumn,
                         std::u16string_view search) const {
    std::string sql = "? AND ";
    params.emplace_back(keys_.city);
    if (keys_.area) {
      sql += std::string(areaColumn) + "? AND ";
      params.emplace_back(*keys_.area);
    }
    sql += "RoadNo " + InList(roads_, params) + " AND " + contains_;
    params.emplace_back(search);
    return sql;
  }

  QueryRows LongestByQuery(std::u16string_view search) {
    std::vector<SqlParam> params = params_;
    const std::string sql =
        candidates_ +
        " AND Len(RTrim(SectionName)) = (Select Max(A.NameLen) From "
        "(Select Len(RTrim(SectionName)) As NameLen From Section Where CityNo = " +
        Conditions(params, "CityAreaNo = ", search) + " Group By SectionName) A) ";
    return db_.Query(sql, params);
  }

  QueryRows LongestByLength(const QueryRows& rows) {
    std::size_t greatest = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      greatest = std::max(greatest, TrimmedNameLength(rows.Text(i, kSectionName)));
    }
    std::vector<SqlParam> params = params_;
    params.emplace_back(static_cast<std::int64_t>(greatest));
    return db_.Query(candidates_ + " AND Len(RTrim(SectionName)) = ?", params);
  }

  OdbcConnection& db_;
  DatabaseKind kind_;
  OdbcDivisionKeys keys_;
  std::vector<std::int64_t> roads_;
  std::string contains_;
  // The candidates' statement and its values.
  std::string candidates_;
  std::vector<SqlParam> params_;
};

}  // namespace

bool MatchSectionOdbc(AddressParser& parser, OdbcConnection& db, ParseResult& record) {
  if (!IsOdbcDialect(parser.Kind())) return false;
  if (!SectionStageApplies(record)) return false;
  const std::optional<OdbcDivisionKeys> keys = ReadOdbcDivisionKeys(record);
  std::optional<std::vector<std::int64_t>> roads = KeyValues(FieldText(record.RoadNoList));
  if (!keys || !roads) return false;
  OdbcSectionRows rows(db, parser.Kind(), *keys, std::move(*roads));
  return ChooseSection(parser, record, rows);
}

}  // namespace qgx::addressparser
