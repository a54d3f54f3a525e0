// RoutingCodeText: the receiver's routing code as a waybill prints it
// beside its barcode, shared by the gateway's and the desktop client's
// report values.
#pragma once

#include <string>

namespace qgx {

// base + "-" + code for a code of three characters, base + "-" + its first
// three + "-" + its last two for one of five; empty for any other length.
// Lengths count characters, not bytes, so a code written in Chinese or in
// full-width digits is cut where a reader sees it.
std::string DashedRoutingCode(const std::string& base, const std::string& code);

}  // namespace qgx
