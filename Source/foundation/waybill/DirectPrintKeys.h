// DirectPrintKeys: the numbered keys of a directprint request
// ("tracking_number_1", "Receiver_Name_1", ...) and the waybill field each
// one fills. The gateway's directprint and the desktop client's print service
// read a request the same way, so both take the keys from here.
#pragma once

#include <span>
#include <string>

#include "foundation/waybill/WayBillPage.h"

namespace qgx {

struct TDirectPrintKey {
  const char* prefix;  // the key without its page number
  void (TWayBillPage::*set)(const std::string&);
};

// Every key, tracking_number_ first: a page is there while its tracking
// number is not empty.
std::span<const TDirectPrintKey> DirectPrintKeys();

// Stores a key's value in the page's field. Product_Price_ is trimmed and
// lower-cased on the way.
void SetDirectPrintField(TWayBillPage& page, const TDirectPrintKey& key, const std::string& value);

}  // namespace qgx
