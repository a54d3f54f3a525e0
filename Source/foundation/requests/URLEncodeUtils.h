// URLEncodeUtils: percent-encoding for the gateway's request parser, the form
// POSTs to the back end, and the message of the replies that the gateway and
// the desktop client's print service send.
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

// The reply's message as it goes out: every character that is a blank, "*",
// "#", "%", "<", ">", "[", "]", or whose code is below 33 or above 128
// becomes "%XX" for each byte of its UTF-8 form.
std::string EncodeReplyMessage(std::string_view text);

}  // namespace qgx
