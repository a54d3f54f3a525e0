// SegmentInfo: which record field each of the 16 outputs of
// ParseAddressRetSegmentInfo receives, and how wide it is.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "addressparser/record/ParseResult.h"

namespace qgx::addressparser {

inline constexpr std::size_t kSegmentCount = 16;

struct Segment {
  std::u16string_view text;
  std::size_t width;  // UTF-16 units with the terminator
};

// PostCode, ZipCode, CityName, CityAreaName, VillageName, NeighborNumber,
// RoadName, SectionName, the lane (its name, else its number), the alley (the
// same), Number, NumberDash, Floor, FloorDash, Reserved1 (always empty),
// ErrorCode. The views point into record.
std::array<Segment, kSegmentCount> SegmentInfo(const ParseResult& record);

}  // namespace qgx::addressparser
