#include "addressparser/text/LaneAlleyLevel.h"

#include "addressparser/text/ChineseNumerals.h"

namespace qgx::addressparser::lane_alley {

LeadingNumber ReadLeadingNumber(std::u16string_view u, const Level& level) {
  LeadingNumber n;
  for (; n.length < u.size(); ++n.length) {
    const char16_t c = u[n.length];
    if (level.readsTen && c == u'十') continue;
    const bool ascii = c >= u'0' && c <= u'9';
    const std::size_t chinese = kChineseDigits.find(c);
    if (!ascii && chinese == std::u16string_view::npos) break;
    const int digit = ascii ? c - u'0' : static_cast<int>(chinese);
    n.value = std::min(n.value * 10 + digit, kMaxLeadingNumber);
  }
  if (!level.readsTen || n.length == 0) return n;
  const std::size_t marker = u.find(level.marker);
  if (u.front() == u'十' && (marker == 1 || marker == 2)) {
    // 十巷 is ten and 十五巷 fifteen: a leading 十 counts as the tens.
    n.value = marker == 1 ? 10 : 10 + std::max(DigitValue(u[1], kChineseDigitsWithTen), 0);
  } else if (n.length >= 2 && u[n.length - 1] == u'十' && n.length == marker) {
    // 二十巷 is twenty: a 十 that ends the number multiplies the digits before it.
    n.value = std::min(n.value * 10, kMaxLeadingNumber);
  }
  return n;
}

std::u16string Decimal(std::int64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace qgx::addressparser::lane_alley
