#include "client/ImportWorker.h"

#include <filesystem>
#include <system_error>

#include "client/ColumnTable.h"
#include "client/DateText.h"
#include "client/ExportLine.h"
#include "client/GatewayEndpoint.h"
#include "client/OrderFile.h"
#include "client/WaybillUpload.h"
#include "foundation/base/API_Common.h"
#include "platform/ScopeExit.h"
#include "platform/Text.h"

namespace qgx::client {
namespace {

std::string Cleaned(const std::string& field) {
  std::string text = field;
  std::erase(text, '"');
  return platform::Trim(text);
}

// The decimal rule of the time slot, size and temperature: "04" gives "4";
// empty stays empty; anything else that is not a number fails.
std::string IntegerText(const std::string& field) {
  const std::string cleaned = Cleaned(field);
  return cleaned.empty() ? std::string() : std::to_string(StrToInt(cleaned));
}

std::string DateText(const std::string& cleaned) {
  const std::chrono::year_month_day d = TAPI_Common().TransDate(cleaned, TAPI_Common::TTransDateForm::Client);
  return FormatDateTime("yyyy-MM-dd", EncodeDate(static_cast<int>(d.year()), static_cast<int>(unsigned(d.month())),
                                                 static_cast<int>(unsigned(d.day()))));
}

// The sender's routing code and base: the fixed ones of the settings, or the
// gateway's for the address.
void FindSenderCodes(TWayBillPage& p, const TClientSettings& s, TQGX_Connect& connect) {
  p.set_Sender_Kemu5(!s.Export_SenderPostCode.empty() ? s.Export_SenderPostCode
                                                      : connect.QueryKemu5(p.Sender_Address()));
  if (p.Sender_Kemu5().empty())
    p.set_Sender_Base("");
  else
    p.set_Sender_Base(!s.Export_SenderBaseCode.empty() ? s.Export_SenderBaseCode : connect.QueryBase(p.Sender_Kemu5()));
}

// The receiver's routing code and base from the gateway, and the two codes
// written with them.
void FindReceiverCodes(TWayBillPage& p, TQGX_Connect& connect) {
  const std::string code = connect.QueryKemu5(p.Receiver_Address());
  p.set_Receiver_Kemu5(code);
  const std::string base = code.empty() ? std::string() : connect.QueryBase(code);
  p.set_Delivery_Base(base);
  if (base.empty() || code.empty()) return;
  p.set_Receiver_KemuBarcode("+" + base + code);
  if (code.size() == 3)
    p.set_Receiver_KemuPrint("+" + base + code);
  else if (code.size() == 5)
    p.set_Receiver_KemuPrint(base + "-" + code.substr(0, 3) + "-" + code.substr(3));
}

// One cell of an order file into the waybill by its column's rule.
void PutCell(TWayBillPage& p, const TColumnDef& column, const std::string& field, const TClientSettings& s,
             TQGX_Connect& connect) {
  const auto set = [&](const std::string& value) { (p.*column.setField)(value); };
  switch (column.rule) {
    case TCellRule::AsIs:
      set(field);
      break;
    case TCellRule::Cleaned:
      set(Cleaned(field));
      break;
    case TCellRule::Upper:
      set(platform::UpperCase(Cleaned(field)));
      break;
    case TCellRule::Integer:
      set(IntegerText(field));
      break;
    case TCellRule::Date:
      if (!Cleaned(field).empty()) set(DateText(Cleaned(field)));
      break;
    case TCellRule::Price: {
      const std::string price = Cleaned(field);
      set(price.empty() ? "0" : price);
      break;
    }
    case TCellRule::SenderAddress:
      set(field);
      FindSenderCodes(p, s, connect);
      break;
    case TCellRule::ReceiverAddress:
      set(field);
      FindReceiverCodes(p, connect);
      break;
    case TCellRule::CustomerID:
      set(field);
      connect.FCustomerID = field;
      break;
  }
}

}  // namespace

std::string TImportWorker::ExportFileName(const std::string& orderFile, const TClientSettings& s, double now) {
  const TAPI_Common common;
  const std::string moved = common.Replace(orderFile, s.Import_FilePath, s.Export_txtFilePath);
  return common.Replace(moved, ".txt", FormatDateTime("_yyyyMMdd_HHmmss", now) + ".txt");
}

std::optional<TImportWorker::TTakenFile> TImportWorker::TakeOrderFile(const std::string& name) {
  const std::string folder = core_.Active().Import_FilePath;
  const std::string archived = folder + "bak/" + name + FormatDateTime("_yyyyMMdd_HHmmss", core_.Clock().Now());
  TTakenFile file{folder + name, archived + ".importing", archived};
  std::error_code ec;
  std::filesystem::create_directories(folder + "bak", ec);
  if (TAPI_Common().MoveDataFile(file.found, file.working)) return file;
  // Unread, it waits for a start that can take it.
  folder_.Refuse(name);
  core_.WriteAppLog("Log", "|Error|MoveDataFile:" + file.found + " => " + file.working);
  core_.AddWatchAction("錯誤", "匯入檔無法移至備份資料夾, 已停止匯入=>" + file.found);
  if (onImportStopped) onImportStopped();
  return std::nullopt;
}

void TImportWorker::Archive(const TTakenFile& file) {
  if (TAPI_Common().MoveDataFile(file.working, file.archived)) return;
  core_.WriteAppLog("Log", "|Error|MoveDataFile:" + file.working + " => " + file.archived);
  core_.AddWatchAction("錯誤", "匯入檔無法改為備份檔名=>" + file.working);
}

TWayBillPage TImportWorker::MakeWaybill(const std::vector<std::string>& keys, const std::vector<std::string>& fields,
                                        TQGX_Connect& connect) const {
  const TClientSettings& s = core_.Active();
  TWayBillPage p;
  p.set_Sender_Kemu5(s.Export_SenderPostCode);
  p.set_Sender_Base(s.Export_SenderBaseCode);
  if (!s.Import_CustomerID.empty()) p.set_CustomerID(s.Import_CustomerID);
  p.set_Piece_Count("0");
  p.set_Piece_Index("0");
  p.set_Piece("0");
  p.set_Delivery_Date(FormatDateTime("yyyy/MM/dd", core_.Clock().Now() + 1));
  for (std::size_t i = 0; i < keys.size() && i < fields.size(); ++i) {
    const TColumnDef* column = ColumnOfKey(keys[i]);
    if (column == nullptr || !column->onImport || column->setField == nullptr) continue;
    PutCell(p, *column, fields[i], s, connect);
  }
  return p;
}

void TImportWorker::AssignTrackingNumber(TWayBillPage& page, TQGX_Connect& connect) {
  const TClientSettings& s = core_.Active();
  if (s.FieldDefs_Export.find("TrackingNumber") == std::string::npos && s.Export_Printer_YN != "Y") return;
  const std::string customers = connect.QueryCustomer();
  if (connect.FCustomerID.empty() || customers.find(connect.FCustomerID) == std::string::npos ||
      !page.tracking_number().empty())
    return;
  const std::string type = page.Product_price() == "0" || page.Product_price().empty() ? "A" : "B";
  std::vector<std::string> numbers;
  connect.QueryWaybillIDRange(type, 1, numbers);
  if (numbers.empty()) throw EListError("List index out of bounds (0)");
  page.set_tracking_number(numbers.front());
}

void TImportWorker::ImportNewestFile() {
  // Waybills an earlier print could not send go first, once the gateway
  // answers again.
  TWaybillUpload(core_).SendKept();
  const TClientSettings& s = core_.Active();
  if (s.Import_FilePath.empty()) return;
  const std::string name = folder_.NewestSettled(s.Import_FilePath, "*." + s.FileType);
  if (name.empty()) return;
  if (printJobs_ != nullptr) printJobs_->Hold();
  const platform::ScopeExit release([this] {
    if (printJobs_ != nullptr) printJobs_->Release();
  });
  ImportFile(name);
}

std::optional<TQGX_Connect> TImportWorker::ConnectGateway() {
  TClientSettings& s = core_.MutableActive();
  if (s.Import_QGXHOST.empty()) s.Import_QGXHOST = "127.0.0.1";
  const TGatewayEndpoint gateway = GatewayEndpointOf(s);
  if (!gateway.IsOpen()) {
    core_.AddWatchAction("錯誤", "無法與QGX連線!!!");
    return std::nullopt;
  }
  TQGX_Connect connect = gateway.Connect();
  if (!s.Import_CustomerID.empty()) connect.FCustomerID = s.Import_CustomerID;
  core_.string_FileVersion = "P1.9.6";
  connect.QueryQGXInfo(core_.internet_online, core_.address_db_version);
  return connect;
}

std::optional<TImportWorker::TOrderRows> TImportWorker::ReadOrderRows(const TTakenFile& file,
                                                                   const std::vector<std::string>& keys) {
  const TClientSettings& s = core_.Active();
  const std::vector<std::string> lines = ReadOrderLines(file.working);
  const char separator = SeparatorOf(s.Split);
  const std::size_t first = s.Import_Hearder == "Y" ? 1 : 0;
  TOrderRows rows;
  for (std::size_t i = first; i < lines.size(); ++i) {
    std::vector<std::string> fields = SplitOrderLine(lines[i], separator);
    if (fields.size() != keys.size()) {
      // Refused whole, before a single number is taken for it.
      core_.AddWatchAction("錯誤", "匯入欄位設定錯誤!!!");
      core_.AddWatchAction("錯誤", "匯入資料=>" + lines[i]);
      core_.AddWatchAction("錯誤", "設定匯入欄位數=>" + std::to_string(keys.size()) + ";解析匯入資料欄位數=>" +
                                       std::to_string(fields.size()));
      return std::nullopt;
    }
    rows.push_back(std::move(fields));
  }
  return rows;
}

void TImportWorker::MakeWaybills(const TOrderRows& rows, const std::vector<std::string>& keys,
                                 const std::string& exportFile, TQGX_Connect& connect, TWayBillPageList& printList) {
  const TClientSettings& s = core_.Active();
  const TExportSettings exportSettings{s.FieldDefs_Export, s.Split, s.Export_Header, s.Export_txtFilePath};
  for (std::size_t n = 0; n < rows.size(); ++n) {
    auto page = std::make_unique<TWayBillPage>(MakeWaybill(keys, rows[n], connect));
    AssignTrackingNumber(*page, connect);
    if (s.Export_txtFilePath_YN == "Y") {
      WriteExportLine(*page, exportFile, static_cast<int>(n + 1), exportSettings);
      core_.AddWatchAction("已匯出", exportFile);
    }
    if (s.Export_Printer_YN == "Y") {
      printList.Add(std::move(page));
      core_.AddWatchAction("列印", "輸出印表機中...");
    }
  }
}

bool TImportWorker::ReadOrders(const TTakenFile& file, const std::string& exportFile, TQGX_Connect& connect,
                               TWayBillPageList& printList) {
  std::vector<std::string> keys;
  TAPI_Common().Split(',', core_.Active().FieldDefs_Import, keys);
  const std::optional<TOrderRows> rows = ReadOrderRows(file, keys);
  if (!rows) return false;
  MakeWaybills(*rows, keys, exportFile, connect, printList);
  return true;
}

void TImportWorker::ImportFile(const std::string& name) {
  const std::string orderFile = core_.Active().Import_FilePath + name;
  core_.Timer().SetEnabled(false);
  // Back on at the end, unless the file could not be archived.
  platform::ScopeExit timerBackOn([this] { core_.Timer().SetEnabled(true); });
  core_.AddWatchAction("取檔", orderFile);
  const std::string exportFile = ExportFileName(orderFile, core_.Active(), core_.Clock().Now());

  // The waybills queued for printing, the run's own: freed when it ends.
  TWayBillPageList PrintDataList;
  std::optional<TTakenFile> taken;  // from here on, a failure still archives the file
  bool complete = false;
  try {
    std::optional<TQGX_Connect> connect = ConnectGateway();
    if (!connect) return;
    taken = TakeOrderFile(name);
    if (!taken) {
      timerBackOn.Dismiss();
      return;
    }
    complete = ReadOrders(*taken, exportFile, *connect, PrintDataList);
  } catch (const std::exception& e) {
    if (taken) Archive(*taken);
    core_.Dialogs().ShowError(e.what());
    return;
  }
  Archive(*taken);
  // Nothing of a refused file is printed or sent.
  if (complete && PrintDataList.Count() > 0) printing_.PrintWaybills(PrintDataList);
}

}  // namespace qgx::client
