// BarcodeBars: a barcode symbol as filled rectangles in module units (one
// unit is the narrowest bar), from zint, for the renderer to lay out in
// whole printer dots. The symbol carries its quiet zones so that a reader
// finds its edges on any background.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/ReportTemplate.h"

namespace qgx::report {

struct BarRect {
  double x, y, width, height;
};

struct BarcodeBars {
  double width = 0, height = 0;  // whole symbol, quiet zones included
  std::vector<BarRect> bars;
};

// The symbol for data, or nothing when the symbology cannot encode it (a
// letter in Interleaved 2 of 5, say); zint's reason goes to error.
std::optional<BarcodeBars> EncodeBarcode(BarcodeType type, const std::string& data, std::string& error);

}  // namespace qgx::report
