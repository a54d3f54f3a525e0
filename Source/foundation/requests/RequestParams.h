// RequestParams: the parameter list of an HTTP command request as the
// gateway and the desktop client's print service read it: the form body,
// then "&" and the URL query, split at "&", each piece with "+" made a
// blank, the characters '"', '\', '<', '>' and '&' removed and then
// percent-decoded as UTF-8. Stateless; safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/requests/NameValueList.h"
#include "platform/HttpServer.h"

namespace qgx {

// Removes every double quote, "\", "<", ">" and "&".
std::string StripUnsafeChars(std::string_view text);

// Clears list and appends one line per "&"-separated piece of text: "+"
// becomes a blank, StripUnsafeChars runs, then the piece is percent-decoded
// as UTF-8. Stripping comes first, so a percent-encoded quote, "\", "<", ">"
// or "&" survives into the value. Empty pieces give empty lines; a text
// ending in "&" gives no extra line. A NUL in a decoded value is dropped.
void ParseRequestParams(NameValueList& list, std::string_view text);
// The same for RequestParamText(request), read from the body and the query
// where they are, without building that text.
void ParseRequestParams(NameValueList& list, const platform::HttpRequest& request);

// The parameter text of a request: the body of a form-encoded POST, "&" and
// the URL query when both are present; the query alone for a GET.
std::string RequestParamText(std::string_view formBody, std::string_view query);
// The parameter text of an HTTP request (its body only when form-encoded).
std::string RequestParamText(const platform::HttpRequest& request);
// The number of lines ParseRequestParams makes of RequestParamText(request),
// counted without building that text.
std::size_t RequestParamCount(const platform::HttpRequest& request);

}  // namespace qgx
