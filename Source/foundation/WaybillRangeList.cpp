/*
 * Reads a waybill number range from fixed-width lines. Only 22- and 26-character lines count, and
 * each overwrites the outputs, so the last such line wins and the outputs stay untouched when no
 * line matches.
 */
#include "foundation/WaybillRangeList.h"

#include <charconv>

namespace qgx {
namespace {

std::int64_t Number(const std::string& line, std::size_t from1, std::size_t count) {
  const char* first = line.data() + from1 - 1;
  const char* last = first + count;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(first, last, value);
  // A field that is not wholly a number, such as one holding a blank, gives 0.
  return ec == std::errc() && end == last ? value : 0;
}

}  // namespace

void ParseWaybillRangeList(const std::vector<std::string>& Lines, std::int64_t& StartNo, std::int64_t& EndNo,
                           std::int64_t& Kind) {
  for (const auto& line : Lines) {
    if (line.size() == 22) {
      StartNo = Number(line, 2, 9);
      EndNo = Number(line, 12, 9);
      Kind = Number(line, 22, 1);
    } else if (line.size() == 26) {
      StartNo = Number(line, 2, 11);
      EndNo = Number(line, 14, 11);
      Kind = Number(line, 26, 1);
    }
  }
}

}  // namespace qgx
