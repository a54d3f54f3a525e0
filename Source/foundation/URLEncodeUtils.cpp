/*
 * Percent-encodes text byte by byte and decodes it back. UrlEncode is only the byte encoding,
 * while UrlDecode decodes the bytes and then converts them to UTF-16 and back to UTF-8.
 */
#include "foundation/URLEncodeUtils.h"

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

}  // namespace

std::string UrlEncodeAnsi(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsAsciiAlnum(c)) {
      out += ch;
    } else {
      out += '%';
      // The high nibble comes first, then the low one, so a blank (0x20) becomes "%20" and the
      // byte 0xE4 becomes "%E4".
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
      // The digits are skipped before they are checked, so a bad pair is consumed along with the
      // "%". "%4G" drops all three characters, "%4" at the end gives byte 4, and a final "%" gives
      // nothing.
      i += digits.size();
      int value = 0;
      bool valid = !digits.empty();
      for (char d : digits) {
        const int v = HexValue(d);
        if (v < 0) valid = false;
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

}  // namespace qgx
