/*
 * Holds the process-wide lookup result buffers and measures how much CP950 text fits in a buffer
 * without splitting a double-byte character.
 */
#include "addressparser/parse/LibraryBuffers.h"

namespace qgx::addressparser {

LibraryBuffers& Buffers() {
  static LibraryBuffers buffers{};
  return buffers;
}

std::size_t AnsiPrefixLength(std::string_view ansi, std::size_t maxBytes) {
  std::size_t i = 0;
  while (i < ansi.size() && i < maxBytes) {
    const auto c = static_cast<unsigned char>(ansi[i]);
    // A lead byte (0x81 to 0xFE) with a byte after it counts as two. For example, four such bytes
    // with maxBytes 3 give 2, since the second pair would reach 4.
    const std::size_t width = (c >= 0x81 && c <= 0xFE && i + 1 < ansi.size()) ? 2 : 1;
    if (i + width > maxBytes) break;
    i += width;
  }
  return i;
}

}  // namespace qgx::addressparser
