// MatchHouseNumber: the last matching stage. Reads number, dash, floor and
// the rest of the text, and looks the number up in the AddressNumber ranges
// of the streets found; a matching range gives the post code, the zip code
// and the district. ChooseRange (NumberRangeChoice) narrows several
// matching ranges and marks the address "A" when they disagree.
#include <algorithm>
#include <optional>
#include <string_view>

#include "addressparser/queries/NumberRangeQuery.h"
#include "addressparser/rows/StageRows.h"
#include "addressparser/stages/NumberRangeChoice.h"
#include "addressparser/stages/Stages.h"
#include "addressparser/text/HouseNumberText.h"

namespace qgx::addressparser::stages {
namespace {

// The rows of one record's range query.
class RangeRequests final : public RangeRows {
 public:
  RangeRequests(StageRows& rows, const NumberRangeQuery& query) : rows_(rows), query_(query) {}

  QueryRows Ranges(RangeNarrowing narrowing) override { return rows_.Ranges(query_, narrowing); }
  bool AnyWithDash(const QueryRows& all) override { return rows_.AnyRangeWithDash(query_, all); }
  QueryRows Unnarrowed(const QueryRows& all) override { return rows_.UnnarrowedRanges(query_, all); }

 private:
  StageRows& rows_;
  const NumberRangeQuery& query_;
};

void SetNumber(char16_t (&field)[32], const std::optional<std::int64_t>& value) {
  if (value) SetField(field, DecimalText(*value));
}

}  // namespace

bool MatchHouseNumber(StageRows* rows, ParseResult& record) {
  const std::u16string_view work = FieldText(record.WorkAddress);
  const std::size_t position =
      std::min(static_cast<std::size_t>(std::max(record.Position, 0)), work.size());
  const std::optional<HouseNumberText> text =
      ReadHouseNumberText(work.substr(position), FieldText(record.LaneNumber));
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
