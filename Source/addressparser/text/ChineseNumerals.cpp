/*
 * Rewrites the ASCII digit runs of a text as Chinese numerals, one run at a time, building the
 * result in a separate string.
 */
#include "addressparser/text/ChineseNumerals.h"

namespace qgx::addressparser {
namespace {

bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

void AppendNumeral(std::u16string& out, int value) {
  constexpr std::u16string_view digits = kChineseDigits;
  const int tens = value / 10;
  const int units = value % 10;
  // Example: 15 gives tens 1 and units 5; a tens of 1 writes no digit before 十, giving 十五, while
  // 20 gives 二十.
  if (tens == 0) {
    out += digits[units];
    return;
  }
  if (tens > 1) out += digits[tens];
  out += u'十';
  if (units != 0) out += digits[units];
}

}  // namespace

bool ToChineseNumerals(std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (!IsAsciiDigit(text[i])) {
      out += text[i++];
      continue;
    }
    std::size_t end = i;
    int value = 0;
    while (end < text.size() && IsAsciiDigit(text[end])) {
      // Only the first three digits are summed, so a long run cannot overflow the int.
      if (end - i < 3) value = value * 10 + (text[end] - u'0');
      ++end;
    }
    if (end - i > 3 || value >= 100) {
      if (out.empty()) return false;
      text = std::move(out);
      return true;
    }
    AppendNumeral(out, value);
    i = end;
  }
  text = std::move(out);
  return !text.empty();
}

}  // namespace qgx::addressparser
