// ParseResult: the address parser's result record.
//
// A record of 5,700 bytes: fixed-width, NUL-terminated UTF-16 text fields and
// one signed 32-bit search position at the end. The layout is part of the
// library's exported interface (ParseAddress copies it byte for byte to the
// caller), so every offset below is fixed and checked at compile time.
//
// Widths count UTF-16 units including the terminator: a field of width N
// holds at most N - 1 units. SetField is the only writer: it cuts the text at
// the field's width and zero-fills the rest of the field, so that two records
// with the same texts are byte-identical.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qgx::addressparser {

struct ParseResult {
  char16_t InputAddress[128];  // the caller's address, cut to 127 units
  char16_t WorkAddress[128];   // normalised working copy that the stages search
  char16_t CityText[128];      // what stood before the city name
  char16_t CityNo[32];         // empty = no city found
  char16_t CityName[32];
  char16_t CityEnglish[128];
  char16_t CityAreaNo[32];
  char16_t CityAreaName[32];
  char16_t CityAreaText[128];  // the district as it stood in the address
  char16_t CityAreaEnglish[128];
  char16_t VillageNo[32];
  char16_t VillageName[32];
  char16_t NeighborNo[32];
  char16_t NeighborNumber[32];  // decimal digits
  char16_t RoadNoList[128];     // comma-separated RoadNo values
  char16_t RoadName[32];
  char16_t RoadEnglish[128];
  char16_t SectionNoList[128];
  char16_t SectionName[32];
  char16_t SectionEnglish[128];
  char16_t LaneNoList[128];
  char16_t LaneNumber[32];
  char16_t LaneName[32];
  char16_t LaneEnglish[128];
  char16_t AlleyNoList[32];
  char16_t AlleyNumber[32];
  char16_t AlleyName[32];
  char16_t AlleyEnglish[128];
  char16_t Number[32];
  char16_t NumberDash[32];
  char16_t Floor[32];
  char16_t FloorDash[32];
  char16_t NumberRest[128];
  char16_t Reserved1[32];   // always empty
  char16_t ZipCode[32];     // three-digit zip code of the finest level matched
  char16_t PostCode[32];    // three or five digits; empty = none
  char16_t ErrorCode[128];  // empty, "A", "B", "C" or "D"
  char16_t NoFix[32];       // "Y" = never drop the district
  char16_t Reserved2[32];   // always empty
  char16_t Reserved3[32];   // always empty
  char16_t FullAddress[128];
  std::int32_t Position;  // index in WorkAddress where the next stage searches
};

inline constexpr std::size_t kParseResultSize = 5700;

static_assert(sizeof(ParseResult) == kParseResultSize);
static_assert(alignof(ParseResult) == 4);
static_assert(offsetof(ParseResult, InputAddress) == 0);
static_assert(offsetof(ParseResult, WorkAddress) == 256);
static_assert(offsetof(ParseResult, CityText) == 512);
static_assert(offsetof(ParseResult, CityNo) == 768);
static_assert(offsetof(ParseResult, CityName) == 832);
static_assert(offsetof(ParseResult, CityEnglish) == 896);
static_assert(offsetof(ParseResult, CityAreaNo) == 1152);
static_assert(offsetof(ParseResult, CityAreaName) == 1216);
static_assert(offsetof(ParseResult, CityAreaText) == 1280);
static_assert(offsetof(ParseResult, CityAreaEnglish) == 1536);
static_assert(offsetof(ParseResult, VillageNo) == 1792);
static_assert(offsetof(ParseResult, VillageName) == 1856);
static_assert(offsetof(ParseResult, NeighborNo) == 1920);
static_assert(offsetof(ParseResult, NeighborNumber) == 1984);
static_assert(offsetof(ParseResult, RoadNoList) == 2048);
static_assert(offsetof(ParseResult, RoadName) == 2304);
static_assert(offsetof(ParseResult, RoadEnglish) == 2368);
static_assert(offsetof(ParseResult, SectionNoList) == 2624);
static_assert(offsetof(ParseResult, SectionName) == 2880);
static_assert(offsetof(ParseResult, SectionEnglish) == 2944);
static_assert(offsetof(ParseResult, LaneNoList) == 3200);
static_assert(offsetof(ParseResult, LaneNumber) == 3456);
static_assert(offsetof(ParseResult, LaneName) == 3520);
static_assert(offsetof(ParseResult, LaneEnglish) == 3584);
static_assert(offsetof(ParseResult, AlleyNoList) == 3840);
static_assert(offsetof(ParseResult, AlleyNumber) == 3904);
static_assert(offsetof(ParseResult, AlleyName) == 3968);
static_assert(offsetof(ParseResult, AlleyEnglish) == 4032);
static_assert(offsetof(ParseResult, Number) == 4288);
static_assert(offsetof(ParseResult, NumberDash) == 4352);
static_assert(offsetof(ParseResult, Floor) == 4416);
static_assert(offsetof(ParseResult, FloorDash) == 4480);
static_assert(offsetof(ParseResult, NumberRest) == 4544);
static_assert(offsetof(ParseResult, Reserved1) == 4800);
static_assert(offsetof(ParseResult, ZipCode) == 4864);
static_assert(offsetof(ParseResult, PostCode) == 4928);
static_assert(offsetof(ParseResult, ErrorCode) == 4992);
static_assert(offsetof(ParseResult, NoFix) == 5248);
static_assert(offsetof(ParseResult, Reserved2) == 5312);
static_assert(offsetof(ParseResult, Reserved3) == 5376);
static_assert(offsetof(ParseResult, FullAddress) == 5440);
static_assert(offsetof(ParseResult, Position) == 5696);

// The text of a field: its units up to the first NUL (or the whole width).
template <std::size_t N>
std::u16string_view FieldText(const char16_t (&field)[N]) {
  const char16_t* end = std::find(field, field + N, u'\0');
  return std::u16string_view(field, static_cast<std::size_t>(end - field));
}

template <std::size_t N>
bool IsEmpty(const char16_t (&field)[N]) {
  return field[0] == u'\0';
}

// Writes text into a field, cut to N - 1 units, and zero-fills the rest.
// text may overlap the field itself (a field re-written from part of its own text).
template <std::size_t N>
void SetField(char16_t (&field)[N], std::u16string_view text) {
  const std::size_t n = std::min(text.size(), N - 1);
  std::char_traits<char16_t>::move(field, text.data(), n);
  std::fill(field + n, field + N, u'\0');
}

template <std::size_t N>
void ClearField(char16_t (&field)[N]) {
  std::fill(field, field + N, u'\0');
}

// Zero-fills every field and sets Position to 0.
void ResetParseResult(ParseResult& record);

}  // namespace qgx::addressparser
