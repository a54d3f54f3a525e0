/*
 * Hands a barcode either its text or eight blanks when the text trims to nothing.
 */
#include "foundation/waybill/BarcodeText.h"

#include "platform/Text.h"

namespace qgx {

bool IsBlankText(std::string_view text) { return platform::Trim(text).empty(); }

std::string BarcodeText(const std::string& text) { return IsBlankText(text) ? std::string(8, ' ') : text; }

}  // namespace qgx
