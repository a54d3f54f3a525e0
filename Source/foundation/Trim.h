// Trim: removes blanks and control characters (every byte up to U+0020) from
// the ends of a text, as the system's texts are trimmed everywhere.
#pragma once

#include <string>
#include <string_view>

namespace qgx {

inline std::string Trim(std::string_view text) {
  auto isSpace = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace qgx
