// CommandProtocol: the texts of the gateway's HTTP protocol: the request
// parameter list read from a parameter text, and the percent-encoding of a
// reply's message. Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>

#include "foundation/NameValueList.h"
#include "platform/HttpServer.h"

namespace qgx::gateway {

// Removes every double quote, "\", "<", ">" and "&".
std::string StripUnsafeChars(std::string_view text);

// Clears list and appends one line per "&"-separated piece of text: "+"
// becomes a blank, StripUnsafeChars runs, then the piece is percent-decoded
// as UTF-8. Stripping comes first, so a percent-encoded quote, "\", "<", ">"
// or "&" survives into the value. Empty pieces give empty lines; a text
// ending in "&" gives no extra line.
void ParseRequestParams(NameValueList& list, std::string_view text);

// The parameter text of a request: the body of a form-encoded POST, "&" and
// the URL query when both are present; the query alone for a GET.
std::string RequestParamText(std::string_view formBody, std::string_view query);
// The parameter text of an HTTP request (its body only when form-encoded).
std::string RequestParamText(const platform::HttpRequest& request);

// The reply's message as it goes out: every character that is a blank, "*",
// "#", "%", "<", ">", "[", "]", or whose code is below 33 or above 128
// becomes "%XX" for each byte of its UTF-8 form.
std::string EncodeReplyMessage(std::string_view text);

// Text made safe inside HTML element content and attribute values.
std::string HtmlEscape(std::string_view text);

}  // namespace qgx::gateway
