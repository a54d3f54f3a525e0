/*
 * Formats a barcode failure as one log line, turning the 0-based page into a 1-based number.
 */
#include "report/BarcodeFailure.h"

namespace qgx::report {

std::string BarcodeFailureText(const BarcodeFailure& failure) {
  return "barcode " + failure.view + " of page " + std::to_string(failure.page + 1) + " [" + failure.variable +
         "] cannot carry \"" + failure.value + "\": " + failure.reason;
}

}  // namespace qgx::report
