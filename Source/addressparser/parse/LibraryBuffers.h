// LibraryBuffers: the library-owned result buffers of the lookup exports.
//
// Each export zero-fills its buffer, stores its ANSI result cut to the
// buffer (never inside a double-byte character) and returns the buffer,
// which stays valid until the next call that uses the same buffer. They exist
// for the whole life of the loaded library, prepared or not.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace qgx::addressparser {

struct LibraryBuffers {
  char databaseVersion[256];
  char deliveryTimezone[256];
  char baseName[256];
  char baseDistance[256];
  char libraryVersion[256];
  char noticeBoard[4096];
  char routingText[256];  // shared by the three routing-code texts
};

// The process-wide buffers.
LibraryBuffers& Buffers();

// The length of the longest prefix of ansi (CP950) of at most maxBytes bytes
// that does not end inside a double-byte character.
std::size_t AnsiPrefixLength(std::string_view ansi, std::size_t maxBytes);

// Zero-fills buffer, copies ansi into it (cut to N - 1 bytes) and returns it.
template <std::size_t N>
const char* StoreText(char (&buffer)[N], std::string_view ansi) {
  const std::size_t n = AnsiPrefixLength(ansi, N - 1);
  if (n > 0) std::memcpy(buffer, ansi.data(), n);
  std::memset(buffer + n, 0, N - n);
  return buffer;
}

}  // namespace qgx::addressparser
