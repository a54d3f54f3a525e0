// MatchHouseNumber: the last matching stage. Reads number, dash, floor and
// the rest of the text, and looks the number up in the AddressNumber ranges
// of the streets found; a matching range gives the post code, the zip code
// and the district. RefineNumberMatch narrows several matching ranges and
// marks the address "A" when they disagree.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "AddressParser.h"
#include "AddressRows.h"
#include "AdoStages.h"
#include "HouseNumberText.h"
#include "NumberRangeQuery.h"

namespace qgx::addressparser {
namespace {

constexpr std::u16string_view kOneAddress = u"8";  // Flag % 16 of a one-address range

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
bool RefineNumberMatch(AddressRows& connection, ParseResult& r, const NumberRangeQuery& query) {
  std::string condition;
  if (IsEmpty(r.SectionNoList)) condition += "sectionno is null and ";
  if (!IsEmpty(r.NumberDash)) {
    constexpr std::string_view kWithDash = " NumberDash1 is not null AND ";
    if (!connection.Ranges(query, kWithDash).empty()) condition += kWithDash;
  }
  const QueryRows rows = connection.Ranges(query, condition);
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
  const QueryRows all = connection.Ranges(query);
  for (std::size_t i = 0; i < all.size(); ++i) TakeRow(r, all, i);
  SetField(r.ErrorCode, u"A");
  return false;
}

// Chooses among the rows of the range query (all of them in AddressNo order).
bool ChooseRange(AddressRows& connection, ParseResult& r, const NumberRangeQuery& query,
                 const QueryRows& rows) {
  std::vector<std::size_t> special;
  std::vector<std::size_t> other;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    (rows.Text(i, kRangeRemainder) == kOneAddress ? special : other).push_back(i);
  }
  if (special.size() <= 1) {
    if (rows.size() == 1) {
      TakeRow(r, rows, 0);
      return true;
    }
    if (rows.size() > 1) return RefineNumberMatch(connection, r, query);
    return false;
  }
  if (!other.empty()) {
    TakeRow(r, rows, other.front());
    return true;
  }
  // Only one-address ranges: the first one's values stand unless the address
  // is one of them exactly, which leaves it without a code.
  for (std::size_t i : special) {
    TakeRow(r, rows, special.front());
    if (rows.Text(i, kRangeNumber1) == FieldText(r.Number) &&
        rows.Text(i, kRangeNumberDash1) == FieldText(r.NumberDash)) {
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

bool AddressParser::MatchHouseNumber(ParseResult& record) {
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
  AddressRows* connection = Rows();
  if (ado_ != nullptr) {
    found = LookUpHouseNumberAdo(*this, *ado_, record);
  } else if (connection != nullptr && Kind() == DatabaseKind::SQLite &&
      (!IsEmpty(record.RoadNoList) || !IsEmpty(record.LaneNoList))) {
    const NumberRangeQuery query(record);
    found = ChooseRange(*connection, record, query, connection->Ranges(query));
  }
  if (laneStandsForNumber) SetField(record.Number, u"0");
  return found;
}

}  // namespace qgx::addressparser
