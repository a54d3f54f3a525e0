#include "client/ExportLine.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "client/ColumnTable.h"
#include "client/OrderFile.h"
#include "foundation/base/API_Common.h"

namespace qgx::client {
namespace {

// A field in the file's own quoting: in double quotes, with every quote
// inside them doubled.
bool IsQuotedField(const std::string& value) {
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return false;
  for (std::size_t i = 1; i + 1 < value.size(); ++i) {
    if (value[i] != '"') continue;
    if (i + 2 >= value.size() || value[i + 1] != '"') return false;
    ++i;
  }
  return true;
}

// A value the import kept in its double quotes (a cell quoted in the order
// file) is already in the file's quoting and goes out as it is.
std::string Quoted(const std::string& value, char separator) {
  if (IsQuotedField(value)) return value;
  if (value.find(separator) == std::string::npos && value.find('"') == std::string::npos) return value;
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

TExportLines BuildExportLines(const TWayBillPage& page, const TExportSettings& settings, int lineNumber) {
  const char separator = SeparatorOf(settings.Split);
  std::vector<std::string> keys;
  TAPI_Common().Split(',', settings.FieldDefs_Export, keys);
  const bool withHeader = settings.Export_Header == "Y" && lineNumber == 1;
  TExportLines lines;
  for (const std::string& key : keys) {
    // A key without an export column adds nothing, not even a separator.
    const TColumnDef* column = ColumnOfKey(key);
    if (column == nullptr || !column->onExport) continue;
    lines.data += separator + Quoted((page.*column->field)(), separator);
    if (withHeader) lines.header += separator + std::string(column->exportHeader);
  }
  if (!lines.data.empty()) lines.data.erase(0, 1);
  if (!lines.header.empty()) lines.header.erase(0, 1);
  return lines;
}

void WriteExportLine(const TWayBillPage& page, const std::string& fileName, int lineNumber,
                     const TExportSettings& settings) {
  const TExportLines lines = BuildExportLines(page, settings, lineNumber);
  if (!settings.Export_txtFilePath.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(settings.Export_txtFilePath, ec);
  }
  const TAPI_Common common;
  if (settings.Export_Header == "Y" && lineNumber == 1) common.WrtieTXTFile(fileName, lines.header);
  common.WrtieTXTFile(fileName, lines.data);
}

}  // namespace qgx::client
