// URLEncodeUtils: percent-encoding for the gateway's request parser, the form
// POSTs to the back end and the desktop client's print service.
// Texts are UTF-8; stateless and safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace qgx {

// Every byte but an ASCII letter or digit becomes "%" and two upper-case hex
// digits ("-", "_", ".", "~" and the blank included).
std::string UrlEncodeAnsi(std::string_view bytes);

// "%" and two hex characters give that byte; two characters that are not hex
// are dropped with the "%"; "+" gives a blank; everything else is copied.
// Never fails.
std::string UrlDecodeAnsi(std::string_view bytes);

// UrlEncodeAnsi of the text's UTF-8 bytes.
std::string UrlEncode(std::string_view text);

// UrlDecodeAnsi, the result read as UTF-8 (invalid sequences become "?").
std::string UrlDecode(std::string_view text);

}  // namespace qgx
