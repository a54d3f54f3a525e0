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

// The narrowest module a scanner reads back from a print, in printer dots:
// a bar of one dot vanishes or doubles with the head's tolerance.
inline constexpr int kMinModuleDots = 2;

// The printer dots each module of bars gets in a box run `length` template
// pixels across its bars on a printer of dotsPerInch: as many whole dots as
// the box holds for the whole symbol with its quiet zones. Below
// kMinModuleDots the symbol is not to be printed.
int ModuleDots(const BarcodeBars& bars, double length, double dotsPerInch);

// Why bars cannot be printed in a box of that length, or empty when they can:
// the words a log of an uncarriable barcode gives.
std::string ModuleShortfall(const BarcodeBars& bars, double length, double dotsPerInch);

}  // namespace qgx::report
