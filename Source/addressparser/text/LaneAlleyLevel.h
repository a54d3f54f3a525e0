// LaneAlleyLevel: what the lane (巷) and alley (弄) stages of every database
// kind share: the words and record fields of a level, and the reading of the
// leading number before its marker.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qgx::addressparser::lane_alley {

// A leading number beyond this is no lane or alley of any database; digit
// runs stop growing here, so the value always fits the number fields.
inline constexpr std::int64_t kMaxLeadingNumber = 999'999'999;

// A writable text field of the record, of either width.
class FieldRef {
 public:
  // Implicit, so that a stage passes the record's field itself.
  template <std::size_t N>
  FieldRef(char16_t (&field)[N]) : data_(field), width_(N) {}  // NOLINT(google-explicit-constructor)

  void Set(std::u16string_view text) const {
    const std::size_t n = std::min(text.size(), width_ - 1);
    std::char_traits<char16_t>::move(data_, text.data(), n);
    std::fill(data_ + n, data_ + width_, u'\0');
  }
  std::u16string_view Text() const { return std::u16string_view(data_, std::char_traits<char16_t>::length(data_)); }
  std::size_t Capacity() const { return width_ - 1; }

 private:
  char16_t* data_;
  std::size_t width_;
};

// The words and record fields of one level.
struct Level {
  char16_t marker;
  bool readsTen;       // 十 belongs to the leading number
  const char* table;   // Lane, Alley
  const char* name;    // LaneName, AlleyName
  const char* no;      // LaneNo, AlleyNo
  const char* number;  // LaneNumber, AlleyNumber
  bool underLanes;     // the alley's rows are narrowed to the lanes found
};

inline constexpr Level kLane{u'巷', true, "Lane", "LaneName", "LaneNo", "LaneNumber", false};
inline constexpr Level kAlley{u'弄', false, "Alley", "AlleyName", "AlleyNo", "AlleyNumber", true};

struct LevelFields {
  FieldRef number;
  FieldRef name;
  FieldRef noList;
  FieldRef english;
};

struct LeadingNumber {
  std::int64_t value = 0;
  std::size_t length = 0;  // characters read
};

// The number written before the level's marker (digits, Chinese digits and,
// for lanes, 十), and how many characters it takes.
LeadingNumber ReadLeadingNumber(std::u16string_view u, const Level& level);

// The value as decimal digits.
std::u16string Decimal(std::int64_t value);

}  // namespace qgx::addressparser::lane_alley
