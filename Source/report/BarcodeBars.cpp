/*
 * Encodes text with zint into a vector symbol and keeps its dark rectangles in module units. It
 * then works out how many whole printer dots a module gets in a template box. ModuleDots and
 * ModuleShortfall read the width EncodeBarcode stored, and the shortfall text is empty exactly
 * when ModuleDots reaches kMinModuleDots.
 */
#include "report/BarcodeBars.h"

#include <zint.h>

#include <cmath>
#include <memory>

namespace qgx::report {
namespace {

// Lets unique_ptr free the zint symbol on every return path.
struct SymbolDeleter {
  void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

// Code128A and Code128C share zint's BARCODE_CODE128, and a value outside the switch also falls
// back to it.
int Symbology(BarcodeType type) {
  switch (type) {
    case BarcodeType::Code128: return BARCODE_CODE128;
    case BarcodeType::Code128A: return BARCODE_CODE128;
    case BarcodeType::Code128B: return BARCODE_CODE128B;
    case BarcodeType::Code128C: return BARCODE_CODE128;
    case BarcodeType::Code39: return BARCODE_CODE39;
    case BarcodeType::Interleaved2of5: return BARCODE_C25INTER;
    case BarcodeType::Ean13: return BARCODE_EANX;
    case BarcodeType::QrCode: return BARCODE_QRCODE;
  }
  return BARCODE_CODE128;
}

// Rounding of the template's figures: a box a hair short of whole dots holds them.
constexpr double kDotSlack = 0.01;

double BoxDots(double length, double dotsPerInch) { return std::floor(length * dotsPerInch / 96.0 + kDotSlack); }

}  // namespace

int ModuleDots(const BarcodeBars& bars, double length, double dotsPerInch) {
  // The width is rounded to whole modules: a 101-module symbol in a box of 211 dots gets floor(211
  // / 101) = 2 dots a module.
  const double modules = std::round(bars.width);
  if (modules <= 0) return 0;
  return static_cast<int>(std::floor(BoxDots(length, dotsPerInch) / modules));
}

std::string ModuleShortfall(const BarcodeBars& bars, double length, double dotsPerInch) {
  if (ModuleDots(bars, length, dotsPerInch) >= kMinModuleDots) return {};
  const long modules = std::lround(bars.width);
  return "the symbol of " + std::to_string(modules) + " modules needs " + std::to_string(modules * kMinModuleDots) +
         " dots at " + std::to_string(kMinModuleDots) + " dots a module, its box holds " +
         std::to_string(static_cast<long>(BoxDots(length, dotsPerInch)));
}

std::optional<BarcodeBars> EncodeBarcode(BarcodeType type, const std::string& data, std::string& error) {
  std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
  if (!symbol) {
    error = "out of memory";
    return std::nullopt;
  }
  symbol->symbology = Symbology(type);
  symbol->show_hrt = 0;
  symbol->output_options |= BARCODE_QUIET_ZONES;
  symbol->input_mode = UNICODE_MODE;
  // Vector output draws a module as twice the scale: at one half, one unit
  // is one module.
  symbol->scale = 0.5f;
  const int rc =
      ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  // An rc below ZINT_ERROR is success or only a warning, and the symbol is kept.
  if (rc >= ZINT_ERROR) {
    error = symbol->errtxt;
    return std::nullopt;
  }
  if (ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector) {
    error = symbol->errtxt;
    return std::nullopt;
  }
  BarcodeBars bars;
  bars.width = symbol->vector->width;
  bars.height = symbol->vector->height;
  // Keeps only the rectangles whose colour is -1, in zint's list order.
  for (const zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next)
    if (r->colour == -1) bars.bars.push_back({r->x, r->y, r->width, r->height});
  return bars;
}

}  // namespace qgx::report
