// Text: the byte-level text rules every layer shares. Letter case is ASCII
// only, whatever the process's locale: command names, setting keys, ids and
// SQL words compare so everywhere, and a byte of a UTF-8 or Big5 character is
// never changed. Trim takes every byte up to U+0020 off both ends, as the
// system's texts are trimmed everywhere. The UTF-8 helpers step through a
// text by code point under the strict rules (shortest forms, no surrogates,
// nothing past U+10FFFF); each caller decides what a broken sequence becomes.
//
// Pure functions: safe to call from any number of threads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qgx::platform {

constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text with its ASCII letters changed; every other byte as it was.
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);

// Whether the texts are equal but for the case of ASCII letters.
bool SameText(std::string_view a, std::string_view b);
// Whether text begins with prefix but for the case of ASCII letters.
bool StartsWithText(std::string_view text, std::string_view prefix);

// The text without the bytes up to U+0020 (blanks and control characters)
// at either end.
std::string Trim(std::string_view text);

// The length of the UTF-8 sequence that lead begins: 2 to 4 for a lead byte
// of a well-formed sequence (C2-DF, E0-EF, F0-F4), 1 for any other byte.
std::size_t Utf8SequenceLength(unsigned char lead);

// The code point of the UTF-8 sequence at text[i], with i moved past it; for
// a broken sequence -1, with i moved past the bytes that belong to it (up to
// the first byte that cannot continue it, at least one). REQUIRES: i < size.
long DecodeUtf8(std::string_view text, std::size_t& i);

// The longest start of text of at most maxBytes that does not end inside a
// UTF-8 sequence (the text itself when it is no longer).
std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes);

}  // namespace qgx::platform
