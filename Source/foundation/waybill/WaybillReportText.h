// WaybillReportText: the report variables of the waybill templates and the
// text each shows of the waybill being printed, as the gateway's directprint
// and the desktop client both answer them: the waybill's fields, the
// captions of its codes (sizes, time slots, temperatures, prices, pieces),
// its marks and its barcode texts. Each program answers the few variables it
// shows its own way (the tracking number's grouping, the versions, the
// dates, the sender, the collect mark) before it asks this table.
// Pure functions; safe on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/waybill/WayBillPage.h"

namespace qgx {

// The text of the variable lowerName (already in lower case) for page p, or
// nullopt for a name outside the shared table.
std::optional<std::string> WaybillReportText(std::string_view lowerName, const TWayBillPage& p);

// A mark of two characters, one above the other (CR LF between them).
std::string VerticalMark(std::string_view first, std::string_view second);

}  // namespace qgx
