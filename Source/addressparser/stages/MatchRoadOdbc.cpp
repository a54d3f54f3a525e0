// The road stage of the "SQL" and "Access" kinds: the choice of the SQLite
// kind (RoadChoice) over the kind's own statements, with these differences:
// one query answers the longest names, whether the city keeps its district
// or not; after several candidates Position moves only when the road name
// itself stands in the text; the text after the road is read as written; a
// name found only as written takes the codes of its row where they are not
// NULL.
#include <string>
#include <vector>

#include "addressparser/db/OdbcConnection.h"
#include "addressparser/parse/AddressParser.h"
#include "addressparser/stages/KeyList.h"
#include "addressparser/stages/OdbcStages.h"
#include "addressparser/stages/OdbcStreetStage.h"
#include "addressparser/stages/RoadChoice.h"

namespace qgx::addressparser {
namespace {

constexpr std::string_view kSelect =
    "Select RoadName, RoadNo, EnglishSentence, ZipCode, PostCode, CityAreaNo From Road Left Join "
    "[Translation] TL ON Road.RoadName = TL.ChineseSentence Where CityNo =";

class RoadStageOdbc final : public RoadChoice {
 public:
  RoadStageOdbc(AddressParser& parser, OdbcConnection& db, ParseResult& record,
               const OdbcDivisionKeys& keys)
      : RoadChoice(parser, record, RetryCodes::UnlessNull), db_(db), keys_(keys),
        contains_(ContainmentTest(parser.Kind(), "RoadName")) {}

 private:
  // The base text up to the name test: city and, when known, district.
  std::string Base(std::vector<SqlParam>& params) const {
    std::string sql(kSelect);
    sql += "? AND ";
    params.emplace_back(keys_.city);
    if (keys_.area) {
      sql += "CityAreaNo =? AND ";
      params.emplace_back(*keys_.area);
    }
    return sql;
  }

  QueryRows Candidates(std::u16string_view text) override {
    std::vector<SqlParam> params;
    const std::string sql = Base(params) + contains_;
    params.emplace_back(text);
    return db_.Query(sql, params);
  }

  // Forward only: a first row is enough.
  bool AnyOtherLength(std::u16string_view name, std::u16string_view search) override {
    std::vector<SqlParam> params;
    std::string sql = Base(params) + "Len(RoadName) <> ? AND " + contains_;
    params.emplace_back(static_cast<std::int64_t>(TrimmedNameLength(name)));
    params.emplace_back(search);
    return db_.HasRows(sql, params);
  }

  // Every candidate whose trimmed name has the greatest length.
  QueryRows LongestNames(std::u16string_view search) {
    std::vector<SqlParam> params;
    auto division = [&] {
      std::string sql = "? ";
      params.emplace_back(keys_.city);
      if (keys_.area) {
        sql += "AND CityAreaNo=? ";
        params.emplace_back(*keys_.area);
      }
      sql += "AND " + contains_ + " ";
      params.emplace_back(search);
      return sql;
    };
    std::string sql(kSelect);
    sql += " " + division();
    sql +=
        "AND Len(RTrim(RoadName)) = (Select Max(A.NameLen) From (Select Len(RTrim(RoadName)) As "
        "NameLen From Road Where CityNo = " +
        division() + "Group By RoadName) A)";
    return db_.Query(sql, params);
  }

  bool OneNameInDistricts(const QueryRows& candidates) override {
    SetField(r_.RoadName, candidates.Text(0, kName));
    MovePastRoadName();
    SetUnlessNull(r_.RoadEnglish, candidates, 0, kEnglish);
    WalkCandidates(candidates, UnconsumedText(r_));
    return true;
  }

  bool OneNameInDistrict(const QueryRows& candidates) override {
    if (!TakeAgreeingName(candidates)) return false;
    MovePastRoadName();
    WalkCandidates(candidates, UnconsumedText(r_));
    return true;
  }

  // Candidates of different lengths: the longest names. One is taken whole;
  // several give the first one's name and all their numbers.
  bool Longest(std::u16string_view search, bool /*fixed*/) override {
    const QueryRows rows = LongestNames(search);
    if (rows.empty()) return false;
    if (rows.size() == 1) {
      FillFromRow(rows, 0, /*onlyNonEmptyCodes=*/false);
    } else {
      SetField(r_.RoadName, rows.Text(0, kName));
      SetUnlessNull(r_.RoadEnglish, rows, 0, kEnglish);
      KeyListBuilder list(FieldCapacity(r_.RoadNoList));
      for (std::size_t i = 0; i < rows.size(); ++i) list.Add(rows.Int(i, kNo));
      SetField(r_.RoadNoList, list.Text());
    }
    MovePastRoadName();
    return true;
  }

  OdbcConnection& db_;
  OdbcDivisionKeys keys_;
  std::string contains_;
};

}  // namespace

bool MatchRoadOdbc(AddressParser& parser, OdbcConnection& db, ParseResult& record) {
  if (!IsOdbcDialect(parser.Kind())) return false;
  const std::optional<OdbcDivisionKeys> keys = ReadOdbcDivisionKeys(record);
  if (!keys) return false;
  return RoadStageOdbc(parser, db, record, *keys).Run();
}

}  // namespace qgx::addressparser
