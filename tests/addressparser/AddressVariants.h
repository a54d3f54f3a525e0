// AddressVariants: addresses made from another one the way people and
// systems write them differently (numerals in other forms, 台 for 臺, a cut
// or dropped part, blanks, floors, stray characters, the odd unpaired
// surrogate or leading byte-order mark), for tests that compare two ways to the same parse on many
// more addresses than a table could list.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

namespace qgx::addressparser {

namespace variants {

inline std::size_t Pick(std::mt19937& rng, std::size_t n) {
  return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
}

// 0-99 in Chinese numerals, as the address parser writes them.
inline std::u16string Chinese(int value) {
  constexpr std::u16string_view digits = u"零一二三四五六七八九";
  std::u16string out;
  if (value >= 10) {
    if (value >= 20) out += digits[static_cast<std::size_t>(value / 10)];
    out += u'十';
    if (value % 10 != 0) out += digits[static_cast<std::size_t>(value % 10)];
  } else {
    out += digits[static_cast<std::size_t>(value)];
  }
  return out;
}

// Every run of one or two ASCII digits in Chinese numerals.
inline std::u16string ArabicToChinese(std::u16string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = i;
    while (end < text.size() && text[end] >= u'0' && text[end] <= u'9') ++end;
    if (end > i && end - i <= 2) {
      int value = 0;
      for (std::size_t k = i; k < end; ++k) value = value * 10 + (text[k] - u'0');
      out += Chinese(value);
      i = end;
    } else if (end > i) {
      out.append(text.substr(i, end - i));
      i = end;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Every Chinese digit (not 十) as its ASCII digit.
inline std::u16string ChineseToArabic(std::u16string_view text) {
  constexpr std::u16string_view digits = u"零一二三四五六七八九";
  std::u16string out(text);
  for (char16_t& c : out) {
    const std::size_t at = digits.find(c);
    if (at != std::u16string_view::npos) c = static_cast<char16_t>(u'0' + at);
  }
  return out;
}

inline std::u16string ReplaceAll(std::u16string text, std::u16string_view from, std::u16string_view to) {
  for (std::size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace variants

// One variant of address: one to three of the changes, picked by rng.
inline std::u16string AddressVariant(std::u16string_view address, std::mt19937& rng) {
  using variants::ArabicToChinese;
  using variants::ChineseToArabic;
  using variants::Pick;
  using variants::ReplaceAll;
  static constexpr std::u16string_view kSuffixes[] = {u"3樓",      u"5F", u"12樓之3", u"之1",   u"B1",    u"室",
                                                      u"2樓之1室", u"號", u"-3號",    u"之2號", u"十二號"};
  static constexpr std::u16string_view kStray[] = {u" ",  u"　", u"%",      u"_",          u"A",  u"a",  u"'",  u"-",
                                                   u"(",  u"１", u"\xD800", u"\U0002000B", u"號", u"巷", u"弄", u"段",
                                                   u"路", u"街", u"里",     u"鄰",         u"之", u"樓", u"十", u"0"};
  std::u16string text(address);
  const std::size_t changes = 1 + Pick(rng, 3);
  for (std::size_t n = 0; n < changes; ++n) {
    switch (Pick(rng, 13)) {
      case 0:  // cut short
        text.resize(Pick(rng, text.size() + 1));
        break;
      case 1:  // a part dropped
        if (!text.empty()) {
          const std::size_t at = Pick(rng, text.size());
          text.erase(at, 1 + Pick(rng, 3));
        }
        break;
      case 2: text = ArabicToChinese(text); break;
      case 3: text = ChineseToArabic(text); break;
      case 4: text = Pick(rng, 2) == 0 ? ReplaceAll(text, u"臺", u"台") : ReplaceAll(text, u"台", u"臺"); break;
      case 5: text += kSuffixes[Pick(rng, std::size(kSuffixes))]; break;
      case 6:  // a stray character
        text.insert(Pick(rng, text.size() + 1), kStray[Pick(rng, std::size(kStray))]);
        break;
      case 7:  // a post code written first
        text = (Pick(rng, 2) == 0 ? u"100" : u"10047 ") + text;
        break;
      case 8:  // the house number with a dash
        text = ReplaceAll(text, u"號", Pick(rng, 2) == 0 ? u"-2號" : u"之2號");
        break;
      case 9:  // two characters swapped
        if (text.size() >= 2) {
          const std::size_t at = Pick(rng, text.size() - 1);
          std::swap(text[at], text[at + 1]);
        }
        break;
      case 10:  // a part written twice
        if (!text.empty()) {
          const std::size_t at = Pick(rng, text.size());
          text.insert(at, text.substr(at, 1 + Pick(rng, 4)));
        }
        break;
      case 11:  // a byte-order mark first, of either order
        text.insert(0, Pick(rng, 2) == 0 ? u"\uFEFF" : u"\uFFFE");
        break;
      default:  // another number
        text = ReplaceAll(text, u"號", u"");
        text += std::u16string(1, static_cast<char16_t>(u'1' + Pick(rng, 9))) +
                std::u16string(1, static_cast<char16_t>(u'0' + Pick(rng, 10))) + u"號";
        break;
    }
  }
  return text;
}

}  // namespace qgx::addressparser
