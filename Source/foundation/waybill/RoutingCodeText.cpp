/*
 * Cuts a routing code into UTF-8 characters and joins them after a base with dashes, so the
 * character count, not the byte count, picks the three- or five-character layout.
 */
#include "foundation/waybill/RoutingCodeText.h"

#include <string_view>
#include <vector>

#include "platform/Text.h"

namespace qgx {
namespace {

// The code's characters, each as its UTF-8 bytes; a broken sequence counts
// as one character.
std::vector<std::string_view> Characters(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    // Only the advance of i matters here; the decoded code point is dropped.
    platform::DecodeUtf8(text, i);
    out.push_back(text.substr(start, i - start));
  }
  return out;
}

std::string Joined(const std::vector<std::string_view>& chars, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) out += chars[i];
  return out;
}

}  // namespace

std::string DashedRoutingCode(const std::string& base, const std::string& code) {
  const std::vector<std::string_view> chars = Characters(code);
  if (chars.size() == 3) return base + "-" + code;
  // Example: base "A1" with code "12345" gives "A1-123-45"; with "XYZ" it gives "A1-XYZ".
  if (chars.size() == 5) return base + "-" + Joined(chars, 0, 3) + "-" + Joined(chars, 3, 5);
  return {};
}

}  // namespace qgx
