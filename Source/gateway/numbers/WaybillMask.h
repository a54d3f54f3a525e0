// WaybillMask: the masking of receiver data, for the waybill record the
// back end receives and for the log lines that show requests. With
// Admin.OBTmask on, no receiver name, phone or address reaches a log.
// Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>

#include "foundation/requests/NameValueList.h"

namespace qgx::gateway {

// A name of more than one character becomes its first character and "**";
// a name of one character (or none) stays.
std::string MaskReceiverName(std::string_view name);
// A non-empty phone becomes "***".
std::string MaskReceiverPhone(std::string_view phone);

// The list as comma text for a log line. With mask on, the values of the
// receiver's name (masked as above), phones, mobile and address items, of
// the address items of the address commands and of the status page's
// address look-up, are hidden.
std::string MaskedCommaText(const NameValueList& list, bool mask);
// The same cut for a log line (CutForLog), without building the whole text:
// a request of megabytes costs its log line no more than the cut.
std::string MaskedCommaTextForLog(const NameValueList& list, bool mask);

}  // namespace qgx::gateway
