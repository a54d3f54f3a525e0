// MatchHouseNumber: the last matching stage. Reads number, dash, floor and
// the rest of the text, and looks the number up in the AddressNumber ranges
// of the streets found; a matching range gives the post code, the zip code
// and the district. A single range gives its codes and district; of
// several, one that is not a one-address range wins, and otherwise the
// narrowed ranges decide (and mark the address "A" when they disagree on
// the post code).
#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "addressparser/queries/NumberRangeQuery.h"
#include "addressparser/rows/StageRows.h"
#include "addressparser/stages/Stages.h"
#include "addressparser/text/HouseNumberText.h"

namespace qgx::addressparser::stages {
namespace {

// The rows of one record's range query.
class RangeRequests {
 public:
  RangeRequests(StageRows& rows, const NumberRangeQuery& query) : rows_(rows), query_(query) {}

  // The query's rows, narrowed.
  QueryRows Ranges(RangeNarrowing narrowing) { return rows_.Ranges(query_, narrowing); }
  // True when some range of the query names a dash; all holds the query's rows.
  bool AnyWithDash(const QueryRows& all) { return rows_.AnyRangeWithDash(query_, all); }
  // The query's rows when the narrowed ranges are none; all holds them as
  // read first.
  QueryRows Unnarrowed(const QueryRows& all) { return rows_.UnnarrowedRanges(query_, all); }

 private:
  StageRows& rows_;
  const NumberRangeQuery& query_;
};

constexpr std::int64_t kOneAddress = 8;  // Flag % 16 of a one-address range

// Takes a range row: its codes where it has them, and its district.
void TakeRow(ParseResult& r, const QueryRows& rows, std::size_t row) {
  if (!rows.IsNull(row, kRangePostCode)) SetField(r.PostCode, rows.Text(row, kRangePostCode));
  if (!rows.IsNull(row, kRangeZipCode)) SetField(r.ZipCode, rows.Text(row, kRangeZipCode));
  SetField(r.CityAreaNo, rows.Text(row, kRangeCityAreaNo));
  SetField(r.CityAreaName, rows.Text(row, kRangeCityAreaName));
}

// Several ranges match: those on no section (when no section was found) and
// those that name a dash (when the address has one and such ranges match)
// decide. False, with "A" and the record otherwise unchanged, when they
// disagree on the post code.
bool RefineNumberMatch(RangeRequests& source, ParseResult& r, const QueryRows& all) {
  const RangeNarrowing narrowing{.onNoSection = IsEmpty(r.SectionNoList),
                                 .withDash = !IsEmpty(r.NumberDash) && source.AnyWithDash(all)};
  const QueryRows rows = source.Ranges(narrowing);
  if (!rows.empty()) {
    for (std::size_t i = 1; i < rows.size(); ++i) {
      if (rows.Text(i, kRangePostCode) != rows.Text(0, kRangePostCode)) {
        SetField(r.ErrorCode, u"A");
        return false;
      }
    }
    TakeRow(r, rows, 0);
    return true;
  }
  const QueryRows unnarrowed = source.Unnarrowed(all);
  for (std::size_t i = 0; i < unnarrowed.size(); ++i) TakeRow(r, unnarrowed, i);
  SetField(r.ErrorCode, u"A");
  return false;
}

// Chooses among all, the rows of the range query (in AddressNo order), and
// writes the codes and district of the choice. False when no single range
// gives the address its code.
bool ChooseRange(RangeRequests& source, ParseResult& r, const QueryRows& all) {
  // The one-address ranges (Remainder = 8) and the others.
  std::vector<std::size_t> special;
  std::vector<std::size_t> other;
  for (std::size_t i = 0; i < all.size(); ++i) {
    (all.Int(i, kRangeRemainder) == kOneAddress ? special : other).push_back(i);
  }
  if (special.size() <= 1) {
    if (all.size() == 1) {
      TakeRow(r, all, 0);
      return true;
    }
    if (all.size() > 1) return RefineNumberMatch(source, r, all);
    return false;
  }
  if (!other.empty()) {
    TakeRow(r, all, other.front());
    return true;
  }
  // Only one-address ranges: the first one's values stand unless the address
  // is one of them exactly, which leaves it without a code.
  for (std::size_t i : special) {
    TakeRow(r, all, special.front());
    if (all.Text(i, kRangeNumber1) == FieldText(r.Number) &&
        all.Text(i, kRangeNumberDash1) == FieldText(r.NumberDash)) {
      ClearField(r.PostCode);
      ClearField(r.ZipCode);
      return false;
    }
  }
  return true;
}

void SetNumber(char16_t (&field)[32], const std::optional<std::int64_t>& value) {
  if (value) SetField(field, DecimalText(*value));
}

}  // namespace

bool MatchHouseNumber(StageRows* rows, ParseResult& record) {
  const std::u16string_view work = FieldText(record.WorkAddress);
  const std::size_t position = std::min(static_cast<std::size_t>(std::max(record.Position, 0)), work.size());
  const std::optional<HouseNumberText> text = ReadHouseNumberText(work.substr(position), FieldText(record.LaneNumber));
  if (!text) return false;

  SetField(record.Number, DecimalText(text->number));
  SetField(record.NumberRest, text->rest);
  bool laneStandsForNumber = false;
  if (text->houseMarkLeft) {
    SetNumber(record.NumberDash, text->numberDash);
    SetNumber(record.FloorDash, text->floorDash);
    SetNumber(record.Floor, text->floor);
  } else {
    // No 號: only a lane without a code of its own is looked up, with its
    // number as the house number.
    if (IsEmpty(record.LaneNumber) || !IsEmpty(record.PostCode)) return true;
    SetField(record.Number, FieldText(record.LaneNumber));
    laneStandsForNumber = true;
  }

  bool found = false;
  if (rows != nullptr && (!IsEmpty(record.RoadNoList) || !IsEmpty(record.LaneNoList))) {
    const NumberRangeQuery query(record, rows->RangeWords());
    RangeRequests ranges(*rows, query);
    found = ChooseRange(ranges, record, rows->Ranges(query, {}));
  }
  if (laneStandsForNumber) SetField(record.Number, u"0");
  return found;
}

}  // namespace qgx::addressparser::stages
