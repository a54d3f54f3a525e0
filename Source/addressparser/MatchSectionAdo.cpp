// The section stage of the "SQL" and "Access" kinds: the steps of the SQLite
// kind (MatchSection.cpp) with the kind's own statements. SQL Server finds
// the longest names with a query; for Access the stage measures the
// candidates itself and asks for the names of that length.
#include <algorithm>
#include <string>
#include <vector>

#include "AddressParser.h"
#include "AdoConnection.h"
#include "AdoStages.h"
#include "AdoStreetStage.h"

namespace qgx::addressparser {
namespace {

// Columns of every section query.
enum SectionColumn { kName = 0, kNo = 1, kEnglish = 2, kZip = 3, kPost = 4, kArea = 5 };

class SectionStageAdo {
 public:
  SectionStageAdo(AddressParser& parser, AdoConnection& db, ParseResult& record,
                  const AdoDivisionKeys& keys, std::vector<std::int64_t> roads)
      : parser_(parser), db_(db), r_(record), keys_(keys), roads_(std::move(roads)),
        contains_(ContainmentTest(parser.Kind(), "SectionName")) {}

  bool Run() {
    const std::u16string search = NumeralSearchText(UnconsumedText(r_));
    std::vector<SqlParam> params;
    const std::string candidates =
        "Select SectionName, SectionNo, EnglishSentence, ZipCode, PostCode, CityAreaNo From "
        "[Section] Left Join [Translation] TL ON [Section].SectionName = TL.ChineseSentence "
        "Where CityNo =" +
        Conditions(params, "CityAreaNo =", search);
    const QueryRows rows = db_.Query(candidates, params);
    if (rows.empty()) return false;
    if (rows.size() == 1) return Fill(rows);

    const QueryRows longest = parser_.Kind() == DatabaseKind::Access
                                  ? LongestByLength(candidates, params, rows)
                                  : LongestByQuery(candidates, params, search);
    if (longest.empty()) return false;
    if (longest.size() == 1) return Fill(longest);

    SetField(r_.SectionName, longest.Text(0, kName));
    SetUnlessNull(r_.SectionEnglish, longest, 0, kEnglish);
    KeyListBuilder list(FieldCapacity(r_.SectionNoList));
    for (std::size_t i = 0; i < longest.size(); ++i) list.Add(longest.Int(i, kNo));
    SetField(r_.SectionNoList, list.Text());
    ApplyPositionRule();
    return true;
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

  QueryRows LongestByQuery(const std::string& candidates, std::vector<SqlParam> params,
                           std::u16string_view search) {
    const std::string sql =
        candidates +
        " AND Len(RTrim(SectionName)) = (Select Max(A.NameLen) From "
        "(Select Len(RTrim(SectionName)) As NameLen From Section Where CityNo = " +
        Conditions(params, "CityAreaNo = ", search) + " Group By SectionName) A) ";
    return db_.Query(sql, params);
  }

  QueryRows LongestByLength(const std::string& candidates, std::vector<SqlParam> params,
                            const QueryRows& rows) {
    std::size_t greatest = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      greatest = std::max(greatest, TrimmedNameLength(rows.Text(i, kName)));
    }
    params.emplace_back(static_cast<std::int64_t>(greatest));
    return db_.Query(candidates + " AND Len(RTrim(SectionName)) = ?", params);
  }

  bool Fill(const QueryRows& rows) {
    SetField(r_.SectionName, rows.Text(0, kName));
    SetField(r_.SectionNoList, RowKey(rows, 0, kNo));
    SetUnlessNull(r_.SectionEnglish, rows, 0, kEnglish);
    SetUnlessNull(r_.ZipCode, rows, 0, kZip);
    SetUnlessNull(r_.PostCode, rows, 0, kPost);
    if (IsEmpty(r_.CityAreaNo)) TakeDistrict(parser_, r_, rows, 0, kArea);
    ApplyPositionRule();
    return true;
  }

  // Position goes just after the first occurrence in the whole working text
  // of the section name's last character (normally 段); otherwise it stays.
  void ApplyPositionRule() {
    const auto after =
        IndexAfter(FieldText(r_.WorkAddress), LastCharacter(FieldText(r_.SectionName)));
    if (after) r_.Position = *after;
  }

  AddressParser& parser_;
  AdoConnection& db_;
  ParseResult& r_;
  AdoDivisionKeys keys_;
  std::vector<std::int64_t> roads_;
  std::string contains_;
};

}  // namespace

bool MatchSectionAdo(AddressParser& parser, AdoConnection& db, ParseResult& record) {
  if (!IsAdoDialect(parser.Kind())) return false;
  if (UnconsumedText(record).find(u'段') == std::u16string_view::npos) return false;
  if (IsEmpty(record.RoadNoList)) return false;
  const std::optional<AdoDivisionKeys> keys = ReadAdoDivisionKeys(record);
  std::optional<std::vector<std::int64_t>> roads = KeyValues(FieldText(record.RoadNoList));
  if (!keys || !roads) return false;
  return SectionStageAdo(parser, db, record, *keys, std::move(*roads)).Run();
}

}  // namespace qgx::addressparser
