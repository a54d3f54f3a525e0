// Feeds arbitrary parameter texts to the request parser and writes the
// parsed list back out as a reply body and as the message encoding.
// Checks the properties the protocol relies on: a written item never
// breaks the list apart, and no stripped character comes in raw.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gateway/commands/CommandProtocol.h"

using qgx::NameValueList;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  NameValueList params;
  qgx::ParseRequestParams(params, text);
  std::size_t pieces = text.empty() ? 0 : 1;
  for (char c : text) pieces += c == '&';
  if (!text.empty() && text.back() == '&') --pieces;
  if (params.Count() != pieces) std::abort();

  NameValueList reply;
  for (const auto& line : params.Lines()) reply.Add(line);
  const std::string body = reply.DelimitedText();
  // Outside quotes, "&" appears only between items.
  bool quoted = false;
  std::size_t separators = 0;
  for (char c : body) {
    if (c == '"')
      quoted = !quoted;
    else if (c == '&' && !quoted)
      ++separators;
  }
  if (quoted || (reply.Count() > 1 && separators != reply.Count() - 1)) std::abort();
  (void)reply.CommaText();

  const std::string encoded = qgx::EncodeReplyMessage(text);
  for (char c : encoded) {
    const auto b = static_cast<unsigned char>(c);
    if (b == ' ' || c == '*' || c == '#' || c == '<' || c == '>' || c == '[' || c == ']' || (b < 33 && b != 0x7f))
      std::abort();
  }
  (void)qgx::gateway::HtmlEscape(text);
  return 0;
}
