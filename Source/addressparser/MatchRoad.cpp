// MatchRoad: finds the road or street of the city (and of the district, when
// known) in the unconsumed text, with Arabic numbers searched as Chinese
// numerals and, when that finds nothing, as written.
//
// One candidate is taken as it is. Several candidates of one length are one
// road name in several districts: all their numbers go to RoadNoList and,
// unless a section or street follows, the last one with a post code decides
// the code and the district. Candidates of different lengths are a name and
// the longer names that contain it: the longest wins. A city that never drops
// its district (NoFix "Y") takes a road only where the district settles it.
#include <string>

#include "AddressParser.h"
#include "AddressRows.h"
#include "AdoStages.h"
#include "SqliteAddressConnection.h"
#include "StreetStage.h"

namespace qgx::addressparser {
namespace {

// Columns of every road query.
enum RoadColumn { kName = 0, kNo = 1, kEnglish = 2, kZip = 3, kPost = 4, kArea = 5 };

constexpr std::string_view kLike = " AND ? like '%%' || RoadName || '%%' ";

class RoadStage {
 public:
  RoadStage(AddressParser& parser, AddressRows& db, ParseResult& record, const DivisionKeys& keys)
      : parser_(parser), db_(db), r_(record), keys_(keys) {
    base_ =
        "Select RoadName, RoadNo, EnglishSentence, ZipCode, PostCode, CityAreaNo From Road Left "
        "Join [Translation] TL ON Road.RoadName = TL.ChineseSentence Where CityNo =" +
        keys.city + " AND ";
    if (!keys.area.empty()) base_ += "CityAreaNo =" + keys.area + " AND ";
  }

  bool Run() {
    const std::u16string plain(UnconsumedText(r_));
    const std::u16string search = NumeralSearchText(plain);
    const QueryRows candidates = Candidates(search);
    if (candidates.size() == 1) return One(candidates, /*strictCodes=*/false);
    if (candidates.size() > 1) return Several(candidates, search);
    // A name written with Arabic digits in the database is found as written;
    // only a single such candidate is trusted.
    if (search == plain) return false;
    const QueryRows retry = Candidates(plain);
    return retry.size() == 1 && One(retry, /*strictCodes=*/true);
  }

 private:
  QueryRows Candidates(std::u16string_view text) {
    const std::string sql = base_ + " 1=1 " + std::string(kLike);
    return db_.Query(Request(StreetQuery::Candidates, text), sql, {text});
  }

  QueryRows Grouped(std::u16string_view search) {
    const std::string sql = base_ + " 1=1 " + std::string(kLike) + " Group By RoadName ";
    return db_.Query(Request(StreetQuery::Grouped, search), sql, {search});
  }

  bool AnyOtherLength(std::size_t length, std::u16string_view search) {
    const std::string sql =
        base_ + " 1=1 " + " AND Length(RoadName) <> " + std::to_string(length) + std::string(kLike);
    StreetRequest request = Request(StreetQuery::OtherLength, search);
    request.length = length;
    return !db_.Query(request, sql, {search}).empty();
  }

  // The query of the statement beside it, as values.
  StreetRequest Request(StreetQuery query, std::u16string_view text) const {
    return {.table = StreetTable::Road,
            .query = query,
            .city = keys_.city,
            .area = keys_.area,
            .text = text};
  }

  bool NoDistrictText() const { return IsEmpty(r_.CityAreaText); }

  bool One(const QueryRows& rows, bool strictCodes) {
    if (NoDistrictText() && IsFixedDistrictCity(r_)) return false;
    FillFromRow(rows, 0, strictCodes);
    ApplyPositionRule();
    return true;
  }

  void FillFromRow(const QueryRows& rows, std::size_t row, bool strictCodes) {
    SetField(r_.RoadName, rows.Text(row, kName));
    SetField(r_.RoadNoList, RowKey(rows, row, kNo));
    SetUnlessNull(r_.RoadEnglish, rows, row, kEnglish);
    if (strictCodes) {
      SetUnlessEmpty(r_.ZipCode, rows, row, kZip);
      SetUnlessEmpty(r_.PostCode, rows, row, kPost);
    } else {
      SetUnlessNull(r_.ZipCode, rows, row, kZip);
      SetUnlessNull(r_.PostCode, rows, row, kPost);
    }
    if (IsEmpty(r_.CityAreaNo)) TakeDistrict(parser_, r_, rows, row, kArea);
  }

  bool Several(const QueryRows& candidates, std::u16string_view search) {
    const bool fixed = IsFixedDistrictCity(r_);
    // A city that keeps its district takes nothing from several roads while
    // the district is unknown.
    if (fixed && IsEmpty(r_.CityAreaNo)) return false;
    const bool otherLengths = AnyOtherLength(NameLength(candidates.Text(0, kName)), search);
    if (!fixed) {
      return otherLengths ? LongestName(search) : OneNameInDistricts(candidates);
    }
    return otherLengths ? LongestNamesInDistrict(search) : OneNameInDistrict(candidates);
  }

  // Several candidates of one length in a city that may drop its district.
  bool OneNameInDistricts(const QueryRows& candidates) {
    SetField(r_.RoadName, candidates.Text(0, kName));
    ApplyPositionRule();
    SetUnlessNull(r_.RoadEnglish, candidates, 0, kEnglish);
    WalkCandidates(candidates, NumeralSearchText(UnconsumedText(r_)));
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
    if (const auto after = IndexAfter(FieldText(r_.WorkAddress), firstName)) r_.Position = *after;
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

  // Candidates of different lengths in a city that may drop its district:
  // the first of the longest names wins.
  bool LongestName(std::u16string_view search) {
    const QueryRows grouped = Grouped(search);
    if (grouped.empty()) return false;
    std::size_t winner = 0;
    for (std::size_t i = 1; i < grouped.size(); ++i) {
      if (NameLength(grouped.Text(i, kName)) > NameLength(grouped.Text(winner, kName))) {
        winner = i;
      }
    }
    SetField(r_.RoadName, grouped.Text(winner, kName));
    SetField(r_.RoadNoList, RowKey(grouped, winner, kNo));
    SetField(r_.RoadEnglish, grouped.Text(winner, kEnglish));
    SetField(r_.ZipCode, grouped.Text(winner, kZip));
    SetField(r_.PostCode, grouped.Text(winner, kPost));
    if (IsEmpty(r_.CityAreaNo)) TakeDistrict(parser_, r_, grouped, winner, kArea);
    ApplyPositionRule();
    return true;
  }

  // Candidates of different lengths in a known district of a city that keeps
  // its district: the longest names; several of them all go to the list.
  bool LongestNamesInDistrict(std::u16string_view search) {
    const QueryRows grouped = Grouped(search);
    if (grouped.empty()) return false;
    std::size_t greatest = 0;
    for (std::size_t i = 0; i < grouped.size(); ++i) {
      greatest = std::max(greatest, NameLength(grouped.Text(i, kName)));
    }
    std::size_t first = grouped.size();
    std::size_t count = 0;
    for (std::size_t i = 0; i < grouped.size(); ++i) {
      if (NameLength(grouped.Text(i, kName)) != greatest) continue;
      if (count++ == 0) first = i;
    }
    SetField(r_.RoadName, grouped.Text(first, kName));
    if (count == 1) {
      SetField(r_.RoadNoList, RowKey(grouped, first, kNo));
      SetUnlessEmpty(r_.RoadEnglish, grouped, first, kEnglish);
      SetUnlessEmpty(r_.ZipCode, grouped, first, kZip);
      SetUnlessEmpty(r_.PostCode, grouped, first, kPost);
    } else {
      SetField(r_.RoadEnglish, grouped.Text(first, kEnglish));
      KeyListBuilder list(FieldCapacity(r_.RoadNoList));
      for (std::size_t i = 0; i < grouped.size(); ++i) {
        if (NameLength(grouped.Text(i, kName)) == greatest) list.Add(grouped.Int(i, kNo));
      }
      SetField(r_.RoadNoList, list.Text());
    }
    ApplyPositionRule();
    return true;
  }

  // Position goes just after the road name's first occurrence in the whole
  // working text or, for a name found only through the numerals, after the
  // first occurrence of its last character; otherwise it stays.
  void ApplyPositionRule() {
    const std::u16string_view work = FieldText(r_.WorkAddress);
    const std::u16string_view name = FieldText(r_.RoadName);
    if (const auto after = IndexAfter(work, name)) {
      r_.Position = *after;
    } else if (const auto afterLast = IndexAfter(work, LastCharacter(name))) {
      r_.Position = *afterLast;
    }
  }

  AddressParser& parser_;
  AddressRows& db_;
  ParseResult& r_;
  const DivisionKeys& keys_;
  std::string base_;
};

}  // namespace

bool AddressParser::MatchRoad(ParseResult& record) {
  if (ado_ != nullptr) return MatchRoadAdo(*this, *ado_, record);
  if (kind_ != DatabaseKind::SQLite || rows_ == nullptr) return false;
  const std::optional<DivisionKeys> keys = ReadDivisionKeys(record);
  if (!keys) return false;
  return RoadStage(*this, *rows_, record, *keys).Run();
}

}  // namespace qgx::addressparser
