// MatchNeighbor: reads the neighbourhood number written before 鄰 (ASCII or
// Chinese digits, mixed as they come) and finds the Neighbor row of the
// city, district and village whose number rule admits it.
//
// Position moves past 鄰 as soon as a digit stands before it, whether or not
// a row admits the number. Every value reaches the query as a bound
// parameter, the numbers taken from the record included.
#include <cstdint>
#include <string>

#include "addressparser/rows/StageRows.h"
#include "addressparser/stages/StageRecord.h"
#include "addressparser/stages/Stages.h"
#include "addressparser/text/ChineseNumerals.h"

namespace qgx::addressparser::stages {
namespace {

// The number whose last digit stands just before end in text, read backwards.
// It is a 32-bit number: more digits than it holds wrap around instead of
// overflowing.
std::int32_t ReadNumberBefore(std::u16string_view text, std::size_t end) {
  std::uint32_t value = 0;
  std::uint32_t scale = 1;
  for (std::size_t i = end; i > 0 && DigitValue(text[i - 1]) >= 0; --i) {
    value += static_cast<std::uint32_t>(DigitValue(text[i - 1])) * scale;
    scale *= 10;
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

bool MatchNeighbor(StageRows* rows, ParseResult& record) {
  const std::u16string_view rest = UnconsumedText(record);
  const std::size_t from = FieldText(record.WorkAddress).size() - rest.size();
  const std::size_t mark = rest.find(u'鄰');
  if (mark == std::u16string_view::npos || mark == 0) return false;
  if (DigitValue(rest[mark - 1]) < 0) return false;

  record.Position = static_cast<std::int32_t>(from + mark + 1);
  const std::int32_t number = ReadNumberBefore(rest, mark);
  const std::u16string digits = [&] {
    const std::string text = std::to_string(number);
    return std::u16string(text.begin(), text.end());
  }();
  SetField(record.NeighborNumber, digits);

  if (rows == nullptr) return false;
  const NeighborRequest request{FieldText(record.CityNo), FieldText(record.CityAreaNo), FieldText(record.VillageNo),
                                number};
  const QueryRows found = rows->Neighbor(request);
  if (found.empty()) return false;
  SetField(record.NeighborNo, found.Text(0, 0));
  SetFieldUnlessNull(record.PostCode, found, 0, 1);
  SetFieldUnlessNull(record.ZipCode, found, 0, 2);
  return true;
}

}  // namespace qgx::addressparser::stages
