/*
 * Percent-encodes and -decodes bytes. UrlDecode passes the decoded bytes through UTF-16 so that
 * broken UTF-8 is replaced. EncodeReplyMessage decides per UTF-8 character through NextChar but
 * writes per byte. A malformed byte counts as one character with code 0xFFFD, so it is always
 * escaped.
 */
#include "foundation/requests/URLEncodeUtils.h"

#include <cstdint>

#include "platform/CodePage.h"

namespace qgx {
namespace {

bool IsAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Length of the UTF-8 sequence starting at s[i] and its code point; a byte
// that starts no valid sequence counts as one character above 128.
std::size_t NextChar(std::string_view s, std::size_t i, std::uint32_t& cp) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The lead byte sets the length: 110xxxxx gives 2, 1110xxxx gives 3, 11110xxx gives 4. A
  // continuation byte or 0xF8 and above gives 0, which makes it a lone replacement character.
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) {
    cp = 0xFFFD;
    return 1;
  }
  // 0x7F >> n keeps the lead byte's payload bits. For "é" (C3 A9), 0xC3 & 0x1F = 0x03, then (0x03
  // << 6) | 0x29 = 0xE9.
  cp = n == 1 ? b : b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c >> 6) != 2) {
      cp = 0xFFFD;
      return 1;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  return n;
}

}  // namespace

std::string UrlEncodeAnsi(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // In the worst case each byte becomes three characters.
  out.reserve(bytes.size() * 3);
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsAsciiAlnum(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string UrlDecodeAnsi(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '%') {
      // Takes the next two characters (or the one that is left) as hex.
      const std::string_view digits = bytes.substr(i + 1, 2);
      // i moves past the digits even when they are not hex, so "%4G" yields nothing. A "%" with
      // one character left takes that one: "%4" at the end gives byte 4.
      i += digits.size();
      int value = 0;
      bool valid = !digits.empty();
      for (char d : digits) {
        const int v = HexValue(d);
        if (v < 0) valid = false;
        // A negative v spoils value, but valid is already false, so value is not used.
        value = value * 16 + v;
      }
      if (valid) out += static_cast<char>(value);
    } else if (c == '+') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::string UrlEncode(std::string_view text) { return UrlEncodeAnsi(text); }

std::string UrlDecode(std::string_view text) {
  return platform::Utf16ToUtf8(platform::Utf8ToUtf16(UrlDecodeAnsi(text)));
}

std::string EncodeReplyMessage(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t cp = 0;
    const std::size_t n = NextChar(text, i, cp);
    // A blank (32) falls under cp < 33.
    const bool encode =
        cp < 33 || cp > 128 || cp == '*' || cp == '#' || cp == '%' || cp == '<' || cp == '>' || cp == '[' || cp == ']';
    // Every byte of a character gets the same decision, so "é" is written as "%C3%A9".
    for (std::size_t k = 0; k < n; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if (encode) {
        out += '%';
        out += hex[b >> 4];
        out += hex[b & 15];
      } else {
        out += static_cast<char>(b);
      }
    }
    i += n;
  }
  return out;
}

}  // namespace qgx
