/*
 * Counts a UTF-16 name in characters by skipping low surrogates, so a surrogate pair counts once;
 * the trimmed count first drops trailing U+0020 blanks.
 */
#include "addressparser/text/NameLength.h"

#include <algorithm>

namespace qgx::addressparser {
namespace {

bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::size_t NameLength(std::u16string_view name) {
  return static_cast<std::size_t>(
      std::count_if(name.begin(), name.end(), [](char16_t c) { return !IsLowSurrogate(c); }));
}

std::size_t TrimmedNameLength(std::u16string_view name) {
  // An empty or all-blank name gives npos, hence a length of 0.
  const std::size_t end = name.find_last_not_of(u' ');
  return NameLength(end == std::u16string_view::npos ? std::u16string_view() : name.substr(0, end + 1));
}

}  // namespace qgx::addressparser
