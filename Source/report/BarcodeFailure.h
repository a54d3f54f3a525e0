// BarcodeFailure: a barcode the report drew empty because its symbology
// cannot carry its text (a letter in Interleaved 2 of 5, a Chinese
// character in Code 128) or its box cannot hold the symbol at a module a
// scanner reads from a print, and the one text both printing programs log
// it with.
#pragma once

#include <string>

namespace qgx::report {

struct BarcodeFailure {
  int page = 0;          // from 0
  int record = -1;       // the record of the master data it prints, from 0; -1 for a header or footer
  std::string view;      // the barcode's name in the template
  std::string variable;  // the variable of its expression; empty for a literal
  std::string value;     // the text it was given
  std::string reason;    // the encoder's, or the room the symbol lacks
};

// barcode <view> of page <page from 1> [<variable>] cannot carry "<value>": <reason>
// A log that masks values passes a copy whose value it masked.
std::string BarcodeFailureText(const BarcodeFailure& failure);

}  // namespace qgx::report
