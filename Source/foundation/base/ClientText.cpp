/*
 * Walks at most maxCharacters UTF-8 characters with DecodeUtf8. It returns the whole text when the
 * text ends within them; otherwise it returns that prefix, cut on a character boundary, plus the
 * full byte length.
 */
#include "foundation/base/ClientText.h"

#include "platform/Text.h"

namespace qgx {

std::string QuoteClientText(std::string_view text, std::size_t maxCharacters) {
  std::size_t at = 0;
  for (std::size_t characters = 0; at < text.size() && characters < maxCharacters; ++characters)
    platform::DecodeUtf8(text, at);
  if (at >= text.size()) return std::string(text);
  return std::string(text.substr(0, at)) + " ... (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace qgx
