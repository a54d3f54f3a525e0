// XmlIniCollate: decode UTF-8 one code point at a time; a stray byte stands
// for itself (as a code point above U+10FFFF) so that every text orders.
#include "foundation/XmlIniCollate.h"

namespace qgx {
namespace {

char32_t Next(std::string_view s, std::size_t& i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = b(i);
  int extra = 0;
  char32_t cp = lead;
  if (lead >= 0xF0 && lead < 0xF8) {
    extra = 3;
    cp = lead & 0x07;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if (lead >= 0xC0 && lead < 0xE0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0x80) {
    ++i;
    return 0x110000 + lead;
  }
  for (int k = 1; k <= extra; ++k) {
    if (i + k >= s.size() || (b(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0x110000 + lead;
    }
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  i += 1 + extra;
  return cp;
}

char32_t Fold(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;            // Latin-1
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;           // Greek
  if (c >= 0x410 && c <= 0x42F) return c + 32;                         // Cyrillic
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;                       // full-width Latin
  return c;
}

}  // namespace

int CompareNames(std::string_view a, std::string_view b, bool case_sensitive) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t x = Next(a, i);
    char32_t y = Next(b, j);
    if (!case_sensitive) {
      x = Fold(x);
      y = Fold(y);
    }
    if (x != y) return x < y ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace qgx
