// Log texts: the escape keeps every entry on one line, leaves no control
// character raw and loses nothing (reading the references back gives the
// text again); the Base64 block decodes to the data.
#include <openssl/evp.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/log/LogFunc.h"

namespace {

// The UTF-8 form of code (below U+10000).
void AppendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Reads "&amp;" and every "&#xN;" back; any other "&" means the escape let
// one through raw, which the caller sees as a difference.
std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 5, "&amp;") == 0) {
      out += '&';
      i += 5;
      continue;
    }
    if (text.compare(i, 3, "&#x") == 0) {
      const std::size_t end = text.find(';', i + 3);
      if (end != std::string::npos && end > i + 3 && end - i - 3 <= 4) {
        unsigned code = 0;
        bool hex = true;
        for (std::size_t k = i + 3; k < end && hex; ++k) {
          const char c = text[k];
          hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
          code = code * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'A' + 10);
        }
        if (hex) {
          AppendUtf8(out, code);
          i = end + 1;
          continue;
        }
      }
    }
    out += text[i++];
  }
  return out;
}

// Nothing that breaks a line or drives a terminal is left raw: no C0
// control but the tab, no DEL, no C1 control, no U+2028 or U+2029.
bool HasRawControl(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    const auto next = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
    if ((u < 0x20 && u != '\t') || u == 0x7F) return true;
    if (u == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) return true;
    if (u == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string escaped = qgx::EscapeLogText(input);
  if (HasRawControl(escaped)) std::abort();
  if (Unescape(escaped) != input) std::abort();

  const std::string b64 = qgx::StreamToBase64(input);
  if (b64.size() != (size + 2) / 3 * 4) std::abort();
  std::vector<unsigned char> decoded(b64.size() + 1);
  int n =
      EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
  if (n < 0 || static_cast<size_t>(n) < size ||
      std::string_view(reinterpret_cast<const char*>(decoded.data()), size) != input)
    std::abort();
  return 0;
}
