// MD5: RFC 1321 digests for the back-end token and the check of program
// update packages. Stateless; safe on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

namespace qgx {

using TMD5Digest = std::array<std::uint8_t, 16>;

// Digest of the bytes as given (callers convert text to bytes first).
TMD5Digest MD5OfString(std::string_view bytes);

// Count 0 digests the whole stream from its start; otherwise up to Count bytes
// from the current position (the stream's end ends the digest early).
TMD5Digest MD5OfStream(std::istream& stream, std::int64_t Count = 0);

// Raises qgx::Exception when the file cannot be opened.
TMD5Digest MD5OfFile(const std::string& fileName);

// 32 lower-case hexadecimal digits, each byte high nibble first.
std::string MD5DigestToHex(const TMD5Digest& digest);

}  // namespace qgx
