// BarcodeText: what a waybill template's barcode objects receive. The
// gateway's directprint and the desktop client print through the same
// templates, so both fill their barcodes, and test a routing code for
// "nothing there", by these two functions.
// Pure functions; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace qgx {

// Whether the text is empty after trimming, as the system trims: blanks and
// control characters (every byte up to U+0020) at either end.
bool IsBlankText(std::string_view text);

// The text itself, or eight blanks when it is blank by IsBlankText, so that a
// barcode never receives an empty text.
std::string BarcodeText(const std::string& text);

}  // namespace qgx
