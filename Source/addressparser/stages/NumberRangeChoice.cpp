#include "addressparser/stages/NumberRangeChoice.h"

#include <cstdint>
#include <string>
#include <vector>

#include "addressparser/queries/NumberRangeQuery.h"

namespace qgx::addressparser {
namespace {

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
bool RefineNumberMatch(RangeRows& source, ParseResult& r, const QueryRows& all) {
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

}  // namespace

bool ChooseRange(RangeRows& source, ParseResult& r, const QueryRows& all) {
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

}  // namespace qgx::addressparser
