// ClientText: a text that a client sent, quoted in a message back to it
// (and so in the log): a client decides how long it is, so the message
// carries only its start. Safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qgx {

// How many characters of a client's text a message quotes.
inline constexpr std::size_t kQuotedClientCharacters = 64;

// text as it is when it has at most maxCharacters characters (UTF-8; a
// broken sequence counts as one); otherwise its first maxCharacters and
// " ... (N bytes)" with its full length.
std::string QuoteClientText(std::string_view text, std::size_t maxCharacters = kQuotedClientCharacters);

}  // namespace qgx
