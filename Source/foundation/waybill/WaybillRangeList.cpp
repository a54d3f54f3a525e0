#include "foundation/waybill/WaybillRangeList.h"

#include "foundation/base/NumberText.h"

namespace qgx {
namespace {

// Read as every whole number of the system is read (leading blanks and a
// sign allowed, nothing after the digits); anything else is 0.
std::int64_t Number(const std::string& line, std::size_t from1, std::size_t count) {
  return TryStrToInt64(std::string_view(line).substr(from1 - 1, count)).value_or(0);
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
