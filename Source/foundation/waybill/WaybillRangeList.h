// WaybillRangeList: the courier's number-range text lines (from the back end
// and from its offline number files), read into a range of tracking numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qgx {

// Each line of 22 characters gives start (characters 2-10), end (12-20) and
// kind (22); each of 26 characters gives start (2-12), end (14-24) and kind
// (26); positions count from 1, and a part that is no decimal number reads
// as 0. Other lines are passed over. The last valid line wins; without one
// the outputs keep the caller's values.
void ParseWaybillRangeList(const std::vector<std::string>& Lines, std::int64_t& StartNo, std::int64_t& EndNo,
                           std::int64_t& Kind);

}  // namespace qgx
