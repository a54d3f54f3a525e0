// CommandProtocol: the texts of the gateway's HTTP protocol: the request
// parameter list (foundation/RequestParams, shared with the desktop
// client's print service) and the percent-encoding of a reply's message.
// Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>

#include "foundation/NameValueList.h"
#include "foundation/RequestParams.h"
#include "platform/HttpServer.h"

namespace qgx::gateway {

// The reply's message as it goes out: every character that is a blank, "*",
// "#", "%", "<", ">", "[", "]", or whose code is below 33 or above 128
// becomes "%XX" for each byte of its UTF-8 form.
std::string EncodeReplyMessage(std::string_view text);

// Text made safe inside HTML element content and attribute values.
std::string HtmlEscape(std::string_view text);

}  // namespace qgx::gateway
