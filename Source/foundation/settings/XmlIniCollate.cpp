// XmlIniCollate: decode UTF-8 one code point at a time; a stray byte stands
// for itself (as a code point above U+10FFFF) so that every text orders.
#include "foundation/settings/XmlIniCollate.h"

#include "platform/Text.h"

namespace qgx {
namespace {

// The next code point; a byte that is not part of a well-formed sequence
// stands for itself, above every code point.
char32_t Next(std::string_view s, std::size_t& i) {
  const std::size_t start = i;
  const long cp = platform::DecodeUtf8(s, i);
  if (cp >= 0) return static_cast<char32_t>(cp);
  i = start + 1;
  return 0x110000 + static_cast<unsigned char>(s[start]);
}

char32_t Fold(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;   // Latin-1
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;  // Greek
  if (c >= 0x410 && c <= 0x42F) return c + 32;                // Cyrillic
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;  // full-width Latin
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
