// ChineseNumerals: rewrites the Arabic numbers of a text as Chinese
// numerals, so that the street stages find 中山路二段 in the text 中山路2段.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qgx::addressparser {

// The Chinese numeral of each digit 0-9, and the same followed by ten.
inline constexpr std::u16string_view kChineseDigits = u"零一二三四五六七八九";
inline constexpr std::u16string_view kChineseDigitsWithTen = u"零一二三四五六七八九十";

// The value of an ASCII digit or of a numeral of digits (kChineseDigits, or
// kChineseDigitsWithTen to read 十 as ten); -1 for any other character.
inline int DigitValue(char16_t c, std::u16string_view digits = kChineseDigits) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  const std::size_t at = digits.find(c);
  return at == std::u16string_view::npos ? -1 : static_cast<int>(at);
}

// Rewrites every run of ASCII digits in text as the Chinese numeral of its
// value (1 一, 10 十, 15 十五, 20 二十, 21 二十一, 0 零; leading zeros do not
// count). A run of more than three digits or a value of 100 or more stops
// the rewriting: text becomes what was written before it, or stays unchanged
// when nothing was. True when the result is non-empty.
bool ToChineseNumerals(std::u16string& text);

}  // namespace qgx::addressparser
