/*
 * Text helpers for the gateway's replies: percent-encoding of a message by whole UTF-8 characters,
 * HTML escaping, and cutting folder paths down to file names. NextChar is the UTF-8 reader that
 * EncodeReplyMessage steps with.
 */
#include "gateway/CommandProtocol.h"

#include <algorithm>
#include <cstdint>

#include "foundation/URLEncodeUtils.h"
#include "platform/Text.h"

namespace qgx::gateway {
namespace {

// Length of the UTF-8 sequence starting at s[i] and its code point; a byte
// that starts no valid sequence counts as one character above 128.
std::size_t NextChar(std::string_view s, std::size_t i, std::uint32_t& cp) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length: 0xxxxxxx one, 110xxxxx two, 1110xxxx three, 11110xxx four; a
  // continuation byte or 0xF8 and above gives 0.
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) {
    cp = 0xFFFD;
    return 1;
  }
  // 0x7F >> n keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
  // for four.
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

// Each occurrence of folder starts a path that runs to the next blank, tab, CR, LF, quote, colon
// or comma, and the path is cut to its part after the last slash. With folder "/opt/q", "open
// /opt/q/data/a.db: failed" becomes "open a.db: failed".
std::string FileNamesOnly(std::string_view text, std::string_view folder) {
  if (folder.empty()) return std::string(text);
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(folder); at != std::string_view::npos; at = text.find(folder, from)) {
    out.append(text.substr(from, at - from));
    std::size_t end = text.find_first_of(" \t\r\n\":,", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view path = text.substr(at, end - at);
    out.append(path.substr(path.rfind('/') + 1));
    from = end;
  }
  out.append(text.substr(from));
  return out;
}

std::string EncodeReplyMessage(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t cp = 0;
    const std::size_t n = NextChar(text, i, cp);
    // U+FFFD from a bad byte is above 128, so a stray 0xFF goes out as "%FF", and "é" goes out as
    // "%C3%A9".
    const bool encode = cp < 33 || cp > 128 || cp == '*' || cp == '#' || cp == '%' || cp == '<' ||
                        cp == '>' || cp == '[' || cp == ']';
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

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Works byte by byte; UTF-8 multibyte sequences pass through untouched because none of their
  // bytes is below 0x80.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace qgx::gateway
