#include "client/ExportLine.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "client/ColumnTable.h"
#include "client/OrderFile.h"
#include "foundation/API_Common.h"

namespace qgx::client {
namespace {

// The waybill's value for an export key; nullptr for a key without one.
const std::string* ValueOf(const TWayBillPage& p, const std::string& key) {
  struct Row {
    const char* key;
    const std::string& (TWayBillPage::*get)() const;
  };
  static const Row rows[] = {
      {"Order", &TWayBillPage::Order_No},
      {"TrackingNumber", &TWayBillPage::tracking_number},
      {"SenderName", &TWayBillPage::Sender_Name},
      {"SenderTEL", &TWayBillPage::Sender_Phone},
      {"SenderMobile", &TWayBillPage::Sender_Mobile},
      {"SenderAddress", &TWayBillPage::Sender_Address},
      {"ReceiverName", &TWayBillPage::Receiver_Name},
      {"ReceiverAddress", &TWayBillPage::Receiver_Address},
      {"ReceiverTel", &TWayBillPage::Receiver_Phone},
      {"ReceiverMobile", &TWayBillPage::Receiver_Mobile},
      {"Memo", &TWayBillPage::Comment},
      {"SendDate", &TWayBillPage::Send_Date},
      {"DeliveryDate", &TWayBillPage::Delivery_Date},
      {"DeliveryTimeZone", &TWayBillPage::Delivery_timezone},
      {"Fragile", &TWayBillPage::Fragile},
      {"Precision", &TWayBillPage::Precision},
      {"Size", &TWayBillPage::Package_size},
      {"Temperature", &TWayBillPage::Temperature},
      {"ProductName", &TWayBillPage::Product_Name},
      {"Price", &TWayBillPage::Product_price},
      {"PieceIndex", &TWayBillPage::Piece_Index},
      {"PieceCount", &TWayBillPage::Piece_Count},
      {"Piece", &TWayBillPage::Piece},
      {"Copy", &TWayBillPage::WaybillCopy},
      {"CustomerID", &TWayBillPage::CustomerID},
      {"SenderPostCode", &TWayBillPage::Sender_Kemu5},
      {"SenderBaseCode", &TWayBillPage::Sender_Base},
      {"KemuPostCode", &TWayBillPage::Receiver_Kemu5},
      {"KemuBaseCode", &TWayBillPage::Delivery_Base},
      {"KemuPostCode_Barcode", &TWayBillPage::Receiver_KemuBarcode},
      {"KemuPostCode_Printe", &TWayBillPage::Receiver_KemuPrint},
  };
  for (const Row& row : rows)
    if (key == row.key) return &(p.*row.get)();
  return nullptr;
}

// A value the import kept in its double quotes (a cell quoted in the order
// file) is already in the file's quoting and goes out as it is.
std::string Quoted(const std::string& value, char separator) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value;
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
    const std::string* value = ValueOf(page, key);
    if (value == nullptr) continue;
    lines.data += separator + Quoted(*value, separator);
    if (withHeader) lines.header += separator + std::string(ColumnOfKey(key)->exportHeader);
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
