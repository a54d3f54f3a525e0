// Base64: table-driven; decoding cleans the whole text at once, which yields
// the same bytes as cleaning and decoding block by block.
#include "foundation/crypto/Base64.h"

#include <array>

namespace qgx {
namespace {

// A character's position in this string is the 6-bit value it stands for.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Size of each chunk the stream encoder encodes, and pads, on its own.
constexpr std::size_t kEncodeBlock = 4096;

// Built at compile time: each byte maps to its 6-bit value, and every byte outside the alphabet,
// "=" included, maps to -1.
constexpr std::array<signed char, 256> MakeDecodeTable() {
  std::array<signed char, 256> table{};
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  return table;
}
constexpr auto kDecode = MakeDecodeTable();

// Bytes outside the alphabet, "=" among them, read as zero bits, so padding adds nothing to the
// packed value.
unsigned Sextet(char c) {
  const signed char v = kDecode[static_cast<unsigned char>(c)];
  return v < 0 ? 0u : static_cast<unsigned>(v);
}

}  // namespace

// Every started group of 3 bytes gives 4 characters: 4 bytes give 8.
std::size_t Base64EncodedLength(std::size_t count) { return (count + 2) / 3 * 4; }

// An upper bound; padding makes fewer bytes: "QQ==" allows 3 and yields 1.
std::size_t Base64DecodedLength(std::size_t count) { return count / 4 * 3; }

std::size_t Base64EncodeBuffer(const void* in, std::size_t count, char* out) {
  const auto* p = static_cast<const unsigned char*>(in);
  char* o = out;
  std::size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    const unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    *o++ = kAlphabet[(v >> 18) & 63];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = kAlphabet[(v >> 6) & 63];
    *o++ = kAlphabet[v & 63];
  }
  // One leftover byte gives two characters and "==", two give three characters and "=".
  if (count - i == 1) {
    const unsigned v = p[i] << 16;
    *o++ = kAlphabet[(v >> 18) & 63];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = '=';
    *o++ = '=';
  } else if (count - i == 2) {
    const unsigned v = (p[i] << 16) | (p[i + 1] << 8);
    *o++ = kAlphabet[(v >> 18) & 63];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = kAlphabet[(v >> 6) & 63];
    *o++ = '=';
  }
  return static_cast<std::size_t>(o - out);
}

std::size_t Base64DecodeBuffer(const char* in, std::size_t count, void* out) {
  auto* o = static_cast<unsigned char*>(out);
  const std::size_t groups = count / 4;
  std::size_t made = 0;
  for (std::size_t g = 0; g < groups; ++g) {
    const char* q = in + 4 * g;
    // Four 6-bit values packed into 24 bits, first character highest.
    const unsigned v = (Sextet(q[0]) << 18) | (Sextet(q[1]) << 12) | (Sextet(q[2]) << 6) | Sextet(q[3]);
    o[made++] = static_cast<unsigned char>(v >> 16);
    // A "=" in the third place means the group held one byte, in the fourth place two; this
    // per-group test also handles the "=" left inside a chunked text.
    if (q[2] == '=') continue;
    o[made++] = static_cast<unsigned char>(v >> 8);
    if (q[3] == '=') continue;
    o[made++] = static_cast<unsigned char>(v);
  }
  return made;
}

std::string Base64Clean(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '=' || kDecode[static_cast<unsigned char>(c)] >= 0) out.push_back(c);
  }
  return out;
}

std::string Base64EncodeStream(std::string_view source) {
  std::string out;
  // Adds 4 characters per full chunk because each chunk pads its own leftover bytes.
  out.reserve(Base64EncodedLength(source.size()) + source.size() / kEncodeBlock * 4);
  // Room for one full chunk: (4096 + 2) / 3 * 4 = 5464 characters.
  char buffer[(kEncodeBlock + 2) / 3 * 4];
  for (std::size_t pos = 0; pos < source.size(); pos += kEncodeBlock) {
    // 4096 = 3 * 1365 + 1, so every full chunk ends in one leftover byte and "==", which is why
    // long texts carry "=" inside.
    const std::string_view block = source.substr(pos, kEncodeBlock);
    out.append(buffer, Base64EncodeBuffer(block.data(), block.size(), buffer));
  }
  return out;
}

std::string Base64DecodeStream(std::string_view text) {
  // Cleaning first keeps the 4-character groups aligned once blanks or line breaks are dropped.
  const std::string clean = Base64Clean(text);
  std::string out(Base64DecodedLength(clean.size()), '\0');
  out.resize(Base64DecodeBuffer(clean.data(), clean.size(), out.data()));
  return out;
}

}  // namespace qgx
