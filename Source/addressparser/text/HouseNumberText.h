// HouseNumberText: reads the house-number part of an address (the text the
// street stages left): the number, the number after its 之, the floor, the
// number after the floor's 之, and what follows them.
//
// 12號, 12之3號 and 12號之3, 十二號, 一百零五號, 壹佰號, 12號5樓之2 and 12號5F
// are all read; formal numerals and "-" are taken as their plain forms.
// Every value saturates at kNumberCap, so that an absurd run of digits can
// neither overflow nor make the number-and-dash key of the range lookup wrap.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qgx::addressparser {

// The largest value a house number, a dash, a floor or a lane number is read as.
inline constexpr std::int64_t kNumberCap = 999'999'999;

struct HouseNumberText {
  std::int64_t number = 0;                 // 0 when the text names none
  std::optional<std::int64_t> numberDash;  // the number after 之 in the house number
  std::optional<std::int64_t> floor;
  std::optional<std::int64_t> floorDash;  // the number after 之 in the floor
  std::u16string rest;                    // what follows the last mark read
  // A 號 follows the number. Without one only number and rest are read: the
  // caller may then look the lane number up as the house number.
  bool houseMarkLeft = false;
};

// Reads text, the unconsumed part of the working address. laneNumber stands
// in for an empty text (an address that ends right after its lane, 12巷,
// reads as 12號). nullopt when the text is not a house number: 段 or 棟
// before 號, a character before 號 that is neither an ASCII digit nor a CJK
// ideograph, or an empty text without a lane number.
std::optional<HouseNumberText> ReadHouseNumberText(std::u16string_view text, std::u16string_view laneNumber);

// The value of a text of decimal digits (a number field of the record),
// saturated at kNumberCap; nullopt when the text is empty or holds anything else.
std::optional<std::int64_t> DecimalValue(std::u16string_view digits);

std::u16string DecimalText(std::int64_t value);

}  // namespace qgx::addressparser
