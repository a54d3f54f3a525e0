// MatchRoad: finds the road or street of the city (and of the district, when
// known) in the unconsumed text (RoadChoice); the SQLite kind's rows come
// through AddressRows.
//
// Several candidates of different lengths are read grouped by name: in a
// city that may drop its district the first of the longest names wins; in a
// known district of a city that keeps it, several longest names all go to
// the list. A single candidate found only as written takes only the codes
// of its row that are not empty.
#include <algorithm>
#include <string>

#include "addressparser/db/SqliteAddressConnection.h"
#include "addressparser/parse/AddressParser.h"
#include "addressparser/rows/AddressRows.h"
#include "addressparser/stages/KeyList.h"
#include "addressparser/stages/OdbcStages.h"
#include "addressparser/stages/RoadChoice.h"
#include "addressparser/stages/StreetStage.h"

namespace qgx::addressparser {
namespace {

class RoadStage final : public RoadChoice {
 public:
  RoadStage(AddressParser& parser, AddressRows& db, ParseResult& record, const DivisionKeys& keys)
      : RoadChoice(parser, record, RetryCodes::UnlessEmpty), db_(db), keys_(keys) {}

 private:
  QueryRows Candidates(std::u16string_view text) override {
    return db_.Query(Request(StreetQuery::Candidates, text));
  }

  QueryRows Grouped(std::u16string_view search) { return db_.Query(Request(StreetQuery::Grouped, search)); }

  bool AnyOtherLength(std::u16string_view name, std::u16string_view search) override {
    StreetRequest request = Request(StreetQuery::OtherLength, search);
    request.length = NameLength(name);
    return !db_.Query(request).empty();
  }

  // The query, as values (RowStatements makes its statement).
  StreetRequest Request(StreetQuery query, std::u16string_view text) const {
    return {.table = StreetTable::Road,
            .query = query,
            .city = keys_.city,
            .area = keys_.area,
            .text = text};
  }

  bool Longest(std::u16string_view search, bool fixed) override {
    return fixed ? LongestNamesInDistrict(search) : LongestName(search);
  }

  bool OneNameInDistricts(const QueryRows& candidates) override {
    SetField(r_.RoadName, candidates.Text(0, kName));
    ApplyPositionRule();
    SetUnlessNull(r_.RoadEnglish, candidates, 0, kEnglish);
    WalkCandidates(candidates, NumeralSearchText(UnconsumedText(r_)));
    return true;
  }

  bool OneNameInDistrict(const QueryRows& candidates) override {
    if (!TakeAgreeingName(candidates)) return false;
    if (const auto after = IndexAfter(FieldText(r_.WorkAddress), candidates.Text(0, kName))) {
      r_.Position = *after;
    }
    WalkCandidates(candidates, UnconsumedText(r_));
    return true;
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

  AddressRows& db_;
  const DivisionKeys& keys_;
};

}  // namespace

bool AddressParser::MatchRoad(ParseResult& record) {
  if (odbc_ != nullptr) return MatchRoadOdbc(*this, *odbc_, record);
  if (kind_ != DatabaseKind::SQLite || rows_ == nullptr) return false;
  const std::optional<DivisionKeys> keys = ReadDivisionKeys(record);
  if (!keys) return false;
  return RoadStage(*this, *rows_, record, *keys).Run();
}

}  // namespace qgx::addressparser
