// The road stage of the "SQL" and "Access" kinds. Its steps are those of
// the SQLite kind (MatchRoad.cpp) with the kind's own statements and these
// differences: one query answers the longest names, whether the city keeps
// its district or not; after several candidates Position moves only when the
// road name itself stands in the text; the text after the road is read as
// written; a name found only as written takes the codes of its row where
// they are not NULL.
#include <string>
#include <vector>

#include "AddressParser.h"
#include "AdoConnection.h"
#include "AdoStages.h"
#include "AdoStreetStage.h"

namespace qgx::addressparser {
namespace {

// Columns of every road query.
enum RoadColumn { kName = 0, kNo = 1, kEnglish = 2, kZip = 3, kPost = 4, kArea = 5 };

constexpr std::string_view kSelect =
    "Select RoadName, RoadNo, EnglishSentence, ZipCode, PostCode, CityAreaNo From Road Left Join "
    "[Translation] TL ON Road.RoadName = TL.ChineseSentence Where CityNo =";

class RoadStageAdo {
 public:
  RoadStageAdo(AddressParser& parser, AdoConnection& db, ParseResult& record,
               const AdoDivisionKeys& keys)
      : parser_(parser), db_(db), r_(record), keys_(keys),
        contains_(ContainmentTest(parser.Kind(), "RoadName")) {}

  bool Run() {
    const std::u16string plain(UnconsumedText(r_));
    const std::u16string search = NumeralSearchText(plain);
    const QueryRows candidates = Candidates(search);
    if (candidates.size() == 1) return One(candidates);
    if (candidates.size() > 1) return Several(candidates, search);
    // A name written with Arabic digits in the database is found as written;
    // only a single such candidate is trusted.
    if (search == plain) return false;
    const QueryRows retry = Candidates(plain);
    return retry.size() == 1 && One(retry);
  }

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

  QueryRows Candidates(std::u16string_view text) {
    std::vector<SqlParam> params;
    const std::string sql = Base(params) + contains_;
    params.emplace_back(text);
    return db_.Query(sql, params);
  }

  // Forward only: a first row is enough.
  bool AnyOtherLength(std::size_t length, std::u16string_view search) {
    std::vector<SqlParam> params;
    std::string sql = Base(params) + "Len(RoadName) <> ? AND " + contains_;
    params.emplace_back(static_cast<std::int64_t>(length));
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

  bool NoDistrictText() const { return IsEmpty(r_.CityAreaText); }

  bool One(const QueryRows& rows) {
    if (NoDistrictText() && IsFixedDistrictCity(r_)) return false;
    FillFromRow(rows, 0);
    ApplyPositionRule();
    return true;
  }

  void FillFromRow(const QueryRows& rows, std::size_t row) {
    SetField(r_.RoadName, rows.Text(row, kName));
    SetField(r_.RoadNoList, RowKey(rows, row, kNo));
    SetUnlessNull(r_.RoadEnglish, rows, row, kEnglish);
    SetUnlessNull(r_.ZipCode, rows, row, kZip);
    SetUnlessNull(r_.PostCode, rows, row, kPost);
    if (IsEmpty(r_.CityAreaNo)) TakeDistrict(parser_, r_, rows, row, kArea);
  }

  bool Several(const QueryRows& candidates, std::u16string_view search) {
    const bool fixed = IsFixedDistrictCity(r_);
    // A city that keeps its district takes nothing from several roads while
    // the district is unknown.
    if (fixed && IsEmpty(r_.CityAreaNo)) return false;
    if (AnyOtherLength(TrimmedNameLength(candidates.Text(0, kName)), search)) {
      return Longest(search);
    }
    return fixed ? OneNameInDistrict(candidates) : OneNameInDistricts(candidates);
  }

  // Several candidates of one length in a city that may drop its district.
  bool OneNameInDistricts(const QueryRows& candidates) {
    SetField(r_.RoadName, candidates.Text(0, kName));
    MovePastRoadName();
    SetUnlessNull(r_.RoadEnglish, candidates, 0, kEnglish);
    WalkCandidates(candidates, UnconsumedText(r_));
    return true;
  }

  // Several candidates of one length in a district of a city that keeps its
  // district: taken only when they do not disagree in name and code.
  bool OneNameInDistrict(const QueryRows& candidates) {
    const std::u16string_view firstName = candidates.Text(0, kName);
    const std::u16string_view firstPost = candidates.Text(0, kPost);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const std::u16string_view name =
          candidates.IsNull(i, kPost) ? std::u16string_view() : candidates.Text(i, kName);
      if (name != firstName && candidates.Text(i, kPost) != firstPost) return false;
    }
    SetField(r_.RoadName, firstName);
    SetUnlessNull(r_.RoadEnglish, candidates, 0, kEnglish);
    MovePastRoadName();
    WalkCandidates(candidates, UnconsumedText(r_));
    return true;
  }

  // Every candidate's number goes to the list; unless a section or a street
  // follows the road, each candidate's codes are taken and the last one with
  // a post code fixes the district.
  void WalkCandidates(const QueryRows& candidates, std::u16string_view rest) {
    const bool takeCodes = rest.find(u'段') == std::u16string_view::npos &&
                           rest.find(u'街') == std::u16string_view::npos;
    KeyListBuilder list(FieldCapacity(r_.RoadNoList));
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (takeCodes) {
        SetUnlessNull(r_.ZipCode, candidates, i, kZip);
        if (!candidates.IsNull(i, kPost)) {
          SetField(r_.PostCode, candidates.Text(i, kPost));
          TakeDistrict(parser_, r_, candidates, i, kArea);
        }
      }
      list.Add(candidates.Int(i, kNo));
    }
    SetField(r_.RoadNoList, list.Text());
  }

  // Candidates of different lengths: the longest names. One is taken whole;
  // several give the first one's name and all their numbers.
  bool Longest(std::u16string_view search) {
    const QueryRows rows = LongestNames(search);
    if (rows.empty()) return false;
    if (rows.size() == 1) {
      FillFromRow(rows, 0);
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

  // Position goes just after the road name's first occurrence in the whole
  // working text, else after the first occurrence of its last character
  // (a name found only through the numerals); otherwise it stays.
  void ApplyPositionRule() {
    const std::u16string_view work = FieldText(r_.WorkAddress);
    const std::u16string_view name = FieldText(r_.RoadName);
    if (const auto after = IndexAfter(work, name)) {
      r_.Position = *after;
    } else if (const auto afterLast = IndexAfter(work, LastCharacter(name))) {
      r_.Position = *afterLast;
    }
  }

  // The first step of the position rule alone.
  void MovePastRoadName() {
    if (const auto after = IndexAfter(FieldText(r_.WorkAddress), FieldText(r_.RoadName))) {
      r_.Position = *after;
    }
  }

  AddressParser& parser_;
  AdoConnection& db_;
  ParseResult& r_;
  AdoDivisionKeys keys_;
  std::string contains_;
};

}  // namespace

bool MatchRoadAdo(AddressParser& parser, AdoConnection& db, ParseResult& record) {
  if (!IsAdoDialect(parser.Kind())) return false;
  const std::optional<AdoDivisionKeys> keys = ReadAdoDivisionKeys(record);
  if (!keys) return false;
  return RoadStageAdo(parser, db, record, *keys).Run();
}

}  // namespace qgx::addressparser
