// CommandProtocol: the texts of the gateway's HTTP protocol: the request
// parameter list (foundation/requests/RequestParams, shared with the desktop
// client's print service) and the percent-encoding of a reply's message
// (foundation/requests/URLEncodeUtils, shared with the print service too).
// Stateless; safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/requests/NameValueList.h"
#include "foundation/requests/RequestParams.h"
#include "foundation/requests/URLEncodeUtils.h"
#include "platform/HttpServer.h"

namespace qgx::gateway {

// The largest request body the command server takes (the largest real one,
// a directprint of 1,000 pages, is a few MB) and the most parameters a
// request may hold; beyond either the request is answered 413.
inline constexpr std::size_t kMaxRequestBodyBytes = 8 * 1024 * 1024;
inline constexpr std::size_t kMaxRequestParams = 100000;

// text with every path below folder (which ends in "/") cut to its file
// name, so that a reply tells a network client which file failed but not
// where the program lives. A path runs to the next blank, double quote,
// colon or comma.
std::string FileNamesOnly(std::string_view text, std::string_view folder);

// Text made safe inside HTML element content and attribute values.
std::string HtmlEscape(std::string_view text);

}  // namespace qgx::gateway
