// ExportLine: WriteExportLine, one waybill appended to the export text file
// in the columns of FieldDefs_Export: a header line before the first data
// line when asked for, then the values joined by the separator. A value
// that holds the separator or a double quote is written in double quotes
// with its quotes doubled, so the file reads back column for column; a value
// that is already a well-formed quoted field (a quoted cell of the order
// file, kept so by the import: in double quotes, every quote inside them
// doubled) is written as it is.
#pragma once

#include <string>

#include "foundation/waybill/WayBillPage.h"

namespace qgx::client {

struct TExportSettings {
  std::string FieldDefs_Export;    // comma list of export column keys
  std::string Split;               // the separator setting
  std::string Export_Header;       // "Y": a header before data line 1
  std::string Export_txtFilePath;  // the export folder, created when missing
};

// The header (empty unless asked for and lineNumber is 1) and the data line.
struct TExportLines {
  std::string header, data;
};
TExportLines BuildExportLines(const TWayBillPage& page, const TExportSettings& settings, int lineNumber);

// Appends the header (when built) and the data line to fileName (UTF-8,
// byte-order mark at the start of a new file, CR LF after each line).
void WriteExportLine(const TWayBillPage& page, const std::string& fileName, int lineNumber,
                     const TExportSettings& settings);

}  // namespace qgx::client
