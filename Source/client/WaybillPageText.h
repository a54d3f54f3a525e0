// WaybillPageText: a waybill written down as one line of text and read
// back field for field, so that the import's record can keep a numbered
// waybill as it was made (its routing codes, its delivery date) and a later
// start exports and prints that very waybill again instead of making it
// anew.
// Stateless; safe on any thread.
#pragma once

#include <string>

#include "foundation/waybill/WayBillPage.h"

namespace qgx::client {

// name=value pairs joined by "&", every value percent-encoded byte for byte.
std::string WaybillPageText(const TWayBillPage& page);
// The waybill of such a text; fields the text does not name keep their
// defaults.
TWayBillPage WaybillPageOfText(const std::string& text);

}  // namespace qgx::client
