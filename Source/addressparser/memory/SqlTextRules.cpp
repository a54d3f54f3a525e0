/*
 * Reproduces SQLite's handling of UTF-16 text: validation, LIKE containment with ASCII-only case
 * folding, length in characters, trimming of spaces, and the BINARY collation's code point order.
 * CodePoints assumes every high surrogate is followed by a low one, which IsValidUtf16 checks.
 */
#include "addressparser/memory/SqlTextRules.h"

#include <vector>

namespace qgx::addressparser {
namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

char32_t FoldAscii(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; }

// REQUIRES: IsValidUtf16(text).
std::vector<char32_t> CodePoints(std::u16string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsHighSurrogate(text[i])) {
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      out.push_back(0x10000 + ((static_cast<char32_t>(text[i]) - 0xD800) << 10) +
                    (static_cast<char32_t>(text[i + 1]) - 0xDC00));
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// A unit's rank in code point order: the surrogates (characters beyond the
// basic plane) sort after U+E000 to U+FFFF.
char16_t CodePointRank(char16_t c) {
  // Surrogates move up to 0xF800–0xFFFF and 0xE000–0xFFFF move down to 0xD800–0xF7FF, so comparing
  // ranks unit by unit follows code point order.
  if (c >= 0xD800 && c <= 0xDFFF) return static_cast<char16_t>(c + 0x2000);
  if (c >= 0xE000) return static_cast<char16_t>(c - 0x800);
  return c;
}

}  // namespace

bool IsValidUtf16(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A NUL or a low surrogate without its high half is refused.
    if (c == u'\0' || IsLowSurrogate(c)) return false;
    if (IsHighSurrogate(c)) {
      if (i + 1 >= text.size() || !IsLowSurrogate(text[i + 1])) return false;
      ++i;
    }
  }
  return true;
}

bool IsReadAsWritten(std::u16string_view text) {
  // Text starting with U+FEFF or U+FFFE is refused.
  if (!text.empty() && (text.front() == u'\uFEFF' || text.front() == u'\uFFFE')) return false;
  return IsValidUtf16(text);
}

bool HasLikeWildcard(std::u16string_view name) { return name.find_first_of(u"%_") != std::u16string_view::npos; }

bool LikeContains(std::u16string_view text, std::u16string_view name) {
  // The name is wrapped in % so it may match anywhere in text; any % or _ inside the name also
  // acts as a wildcard.
  std::vector<char32_t> pattern{U'%'};
  for (char32_t c : CodePoints(name)) pattern.push_back(c);
  pattern.push_back(U'%');
  const std::vector<char32_t> subject = CodePoints(text);

  // The classic matcher of "%" and "_": on a mismatch, the last "%" takes
  // one more character and the match resumes after it.
  std::size_t p = 0;
  std::size_t s = 0;
  std::size_t starP = pattern.size();
  std::size_t starS = 0;
  while (s < subject.size()) {
    if (p < pattern.size() && pattern[p] == U'%') {
      starP = p++;
      starS = s;
    } else if (p < pattern.size() && (pattern[p] == U'_' || FoldAscii(pattern[p]) == FoldAscii(subject[s]))) {
      ++p;
      ++s;
    } else if (starP != pattern.size()) {
      p = starP + 1;
      s = ++starS;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'%') ++p;
  // Once the subject is used up, any remaining % may match nothing and is skipped; any other
  // remaining pattern character means no match.
  return p == pattern.size();
}

std::size_t SqlLength(std::u16string_view text) {
  std::size_t n = 0;
  for (char16_t c : text) {
    // Counts characters: a surrogate pair counts once because its low half is skipped.
    if (!IsLowSurrogate(c)) ++n;
  }
  return n;
}

std::u16string_view SqlRTrim(std::u16string_view text) {
  // Only U+0020 is trimmed; text of spaces alone gives an empty view.
  const std::size_t last = text.find_last_not_of(u' ');
  return last == std::u16string_view::npos ? std::u16string_view() : text.substr(0, last + 1);
}

int CompareBinary(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t ra = CodePointRank(a[i]);
    const char16_t rb = CodePointRank(b[i]);
    if (ra != rb) return ra < rb ? -1 : 1;
  }
  // On a common prefix, the shorter text sorts first.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace qgx::addressparser
