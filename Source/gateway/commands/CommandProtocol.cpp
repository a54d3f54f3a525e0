/*
 * Text helpers for replies: cutting program paths down to file names, and escaping HTML.
 */
#include "gateway/commands/CommandProtocol.h"

#include <algorithm>

#include "foundation/requests/URLEncodeUtils.h"
#include "platform/Text.h"

namespace qgx::gateway {

std::string FileNamesOnly(std::string_view text, std::string_view folder) {
  if (folder.empty()) return std::string(text);
  std::string out;
  std::size_t from = 0;
  // Each time folder is found, the text before it is copied, then the path, cut to its file name.
  for (std::size_t at = text.find(folder); at != std::string_view::npos; at = text.find(folder, from)) {
    out.append(text.substr(from, at - from));
    std::size_t end = text.find_first_of(" \t\r\n\":,", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view path = text.substr(at, end - at);
    // Example: folder "/app/" and text "open /app/Data/x.db: busy" give "open x.db: busy"; the ':'
    // ends the path.
    out.append(path.substr(path.rfind('/') + 1));
    from = end;
  }
  out.append(text.substr(from));
  return out;
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each character is escaped on its own, so an existing "&amp;" becomes "&amp;amp;".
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
