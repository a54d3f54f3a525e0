/*
 * Maps a parse record onto the 16 segment outputs in a fixed order, pairing each field's text with
 * its array length as the output width. The lane and alley segments take the name when it is set
 * and the number otherwise.
 */
#include "addressparser/exports/SegmentInfo.h"

namespace qgx::addressparser {
namespace {

template <std::size_t N>
Segment Of(const char16_t (&field)[N]) {
  return {FieldText(field), N};
}

template <std::size_t N, std::size_t M>
Segment NameElseNumber(const char16_t (&name)[N], const char16_t (&number)[M]) {
  // Name and number arrays have the same length, so the segment width does not depend on which of
  // the two is chosen.
  static_assert(N == M);
  return IsEmpty(name) ? Of(number) : Of(name);
}

}  // namespace

std::array<Segment, kSegmentCount> SegmentInfo(const ParseResult& r) {
  return {
      Of(r.PostCode),
      Of(r.ZipCode),
      Of(r.CityName),
      Of(r.CityAreaName),
      Of(r.VillageName),
      Of(r.NeighborNumber),
      Of(r.RoadName),
      Of(r.SectionName),
      NameElseNumber(r.LaneName, r.LaneNumber),
      NameElseNumber(r.AlleyName, r.AlleyNumber),
      Of(r.Number),
      Of(r.NumberDash),
      Of(r.Floor),
      Of(r.FloorDash),
      Segment{std::u16string_view(), 32},
      Of(r.ErrorCode),
  };
}

}  // namespace qgx::addressparser
