// RecordDifference: the fields in which two result records differ, for
// tests that compare the records of two ways to the same parse.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "addressparser/record/ParseResult.h"
#include "platform/CodePage.h"

namespace qgx::addressparser {

// "" when a and b are byte-identical; otherwise one line per field that
// differs, with both texts.
inline std::string RecordDifference(const ParseResult& a, const ParseResult& b) {
  // Byte-identical records give "" at once; only differing records pay for the field walk below.
  if (std::memcmp(&a, &b, sizeof(ParseResult)) == 0) return {};
  struct Field {
    const char* name;
    std::size_t offset, width;
  };
// Width counts char16_t units, not bytes: a char16_t[40] field gives width 40, and the comparisons
// below multiply it back to 80 bytes.
#define QGX_FIELD(f) \
  { #f, offsetof(ParseResult, f), sizeof(ParseResult::f) / sizeof(char16_t) }
  static constexpr Field kFields[] = {
      QGX_FIELD(InputAddress), QGX_FIELD(WorkAddress),     QGX_FIELD(CityText),    QGX_FIELD(CityNo),
      QGX_FIELD(CityName),     QGX_FIELD(CityEnglish),     QGX_FIELD(CityAreaNo),  QGX_FIELD(CityAreaName),
      QGX_FIELD(CityAreaText), QGX_FIELD(CityAreaEnglish), QGX_FIELD(VillageNo),   QGX_FIELD(VillageName),
      QGX_FIELD(NeighborNo),   QGX_FIELD(NeighborNumber),  QGX_FIELD(RoadNoList),  QGX_FIELD(RoadName),
      QGX_FIELD(RoadEnglish),  QGX_FIELD(SectionNoList),   QGX_FIELD(SectionName), QGX_FIELD(SectionEnglish),
      QGX_FIELD(LaneNoList),   QGX_FIELD(LaneNumber),      QGX_FIELD(LaneName),    QGX_FIELD(LaneEnglish),
      QGX_FIELD(AlleyNoList),  QGX_FIELD(AlleyNumber),     QGX_FIELD(AlleyName),   QGX_FIELD(AlleyEnglish),
      QGX_FIELD(Number),       QGX_FIELD(NumberDash),      QGX_FIELD(Floor),       QGX_FIELD(FloorDash),
      QGX_FIELD(NumberRest),   QGX_FIELD(Reserved1),       QGX_FIELD(ZipCode),     QGX_FIELD(PostCode),
      QGX_FIELD(ErrorCode),    QGX_FIELD(NoFix),           QGX_FIELD(Reserved2),   QGX_FIELD(Reserved3),
      QGX_FIELD(FullAddress)};
#undef QGX_FIELD
  const auto* bytesA = reinterpret_cast<const unsigned char*>(&a);
  const auto* bytesB = reinterpret_cast<const unsigned char*>(&b);
  // Copies the field's whole width, then cuts at the first NUL: units "台北\0xy" become "台北". A
  // field with no NUL keeps its full width, since the string holds its own terminator.
  const auto text = [](const unsigned char* bytes, const Field& f) {
    std::u16string units(f.width, u'\0');
    std::memcpy(units.data(), bytes + f.offset, f.width * sizeof(char16_t));
    units.resize(std::char_traits<char16_t>::length(units.c_str()));
    return platform::Utf16ToUtf8(units);
  };
  std::string out;
  for (const Field& f : kFields) {
    // Compares the field's whole width, bytes after the terminator too, so a line can show two
    // equal texts.
    if (std::memcmp(bytesA + f.offset, bytesB + f.offset, f.width * sizeof(char16_t)) == 0) {
      continue;
    }
    out += std::string(f.name) + ": \"" + text(bytesA, f) + "\" / \"" + text(bytesB, f) + "\"\n";
  }
  // Position is a number, not a char16_t field, so it is compared apart from kFields.
  if (a.Position != b.Position) {
    out += "Position: " + std::to_string(a.Position) + " / " + std::to_string(b.Position) + "\n";
  }
  // Reached when the records' bytes differ but no listed field and not Position does.
  return out.empty() ? "bytes after a terminator differ\n" : out;
}

}  // namespace qgx::addressparser
