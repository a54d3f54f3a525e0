#include "client/ImportWorker.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>
#include <system_error>

#include "client/ColumnTable.h"
#include "client/DateText.h"
#include "client/ExportLine.h"
#include "client/GatewayEndpoint.h"
#include "client/OrderFile.h"
#include "client/WaybillPageText.h"
#include "client/WaybillUpload.h"
#include "foundation/base/API_Common.h"
#include "foundation/base/FileExt.h"
#include "platform/HttpClient.h"
#include "platform/ScopeExit.h"
#include "platform/Text.h"

namespace qgx::client {
namespace {

namespace fs = std::filesystem;

// A failure of the connection itself (no answer, a broken transfer, a
// time-out): the gateway went away. Its answers, failures included, are not.
bool IsGatewayGone(const std::exception& e) {
  return dynamic_cast<const platform::HttpClientError*>(&e) != nullptr &&
         dynamic_cast<const platform::HttpStatusError*>(&e) == nullptr;
}

// The file's size; -1 when it does not exist.
std::int64_t FileSize(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  return ec ? -1 : static_cast<std::int64_t>(size);
}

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
  return FormatDate(TAPI_Common().TransDate(cleaned, TAPI_Common::TTransDateForm::Client), '-');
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
    case TCellRule::AsIs: set(field); break;
    case TCellRule::Cleaned: set(Cleaned(field)); break;
    case TCellRule::Upper: set(platform::UpperCase(Cleaned(field))); break;
    case TCellRule::Integer: set(IntegerText(field)); break;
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

TImportRecord& TImportWorker::Record() {
  if (!record_) record_ = std::make_unique<TImportRecord>(core_.ProgramDir());
  return *record_;
}

void TImportWorker::ImportNewestFile() {
  if (!Record().Owner()) {
    if (!toldNotOwner_) core_.AddWatchAction("錯誤", "匯入紀錄已由另一個程式使用, 不匯入=>" + Record().Path());
    toldNotOwner_ = true;
    return;
  }
  // Waybills an earlier print could not send go first, once the gateway
  // answers again.
  TWaybillUpload(core_).SendKept();
  const TClientSettings& s = core_.Active();
  if (s.Import_FilePath.empty()) return;
  const std::string name = folder_.NewestSettled(s.Import_FilePath, "*." + s.FileType);
  for (const std::string& waiting : folder_.NewlyWaiting())
    core_.AddWatchAction("等待", "匯入檔尚未完整, 等待寫完=>" + s.Import_FilePath + waiting);
  const bool recorded = !Record().Unfinished().empty();
  if (name.empty() && !recorded) return;
  if (printJobs_ != nullptr) printJobs_->Hold();
  const platform::ScopeExit release([this] {
    if (printJobs_ != nullptr) printJobs_->Release();
  });
  // No new file before the unfinished ones are done.
  if (recorded && !FinishRecorded()) return;
  if (!name.empty()) ImportFile(name);
}

bool TImportWorker::FinishRecorded() {
  core_.Timer().SetEnabled(false);
  const platform::ScopeExit timerBackOn([this] { core_.Timer().SetEnabled(true); });
  std::optional<TQGX_Connect> connect;
  for (TRecordedFile& file : Record().Unfinished()) {
    if (file.stage == TFileStage::Taking) {
      // The move did not happen: the file is where it was (a later tick
      // takes it) or gone.
      std::error_code ec;
      if (!fs::exists(file.working, ec)) {
        Record().Forget(file.id);
        continue;
      }
      Record().SetStage(file.id, TFileStage::Taken);
      file.stage = TFileStage::Taken;
    }
    if (Work(file, connect, true) == TWorkEnd::Unfinished) return false;
  }
  return true;
}

TRecordedFile TImportWorker::NamesOf(const std::string& name) {
  const TClientSettings& s = core_.Active();
  const double now = core_.Clock().Now();
  TRecordedFile file;
  file.found = s.Import_FilePath + name;
  file.archived = s.Import_FilePath + "bak/" + name + FormatDateTime("_yyyyMMdd_HHmmss", now);
  file.working = file.archived + ".importing";
  file.exportFile = ExportFileName(file.found, s, now);
  // An export that a later tick would take for an order file goes under
  // the taken file's archive name.
  const fs::path exportPath(file.exportFile);
  std::error_code ec;
  if (MatchesMask(exportPath.filename().string(), "*." + s.FileType) &&
      fs::weakly_canonical(exportPath.parent_path(), ec) == fs::weakly_canonical(fs::path(s.Import_FilePath), ec))
    file.exportFile = (exportPath.parent_path() / fs::path(file.archived).filename()).string();
  return file;
}

void TImportWorker::ImportFile(const std::string& name) {
  const std::string orderFile = core_.Active().Import_FilePath + name;
  std::error_code ec;
  if (!fs::exists(orderFile, ec)) return;  // another client took it since the look
  core_.Timer().SetEnabled(false);
  // Back on at the end, unless the file could not be taken.
  platform::ScopeExit timerBackOn([this] { core_.Timer().SetEnabled(true); });
  core_.AddWatchAction("取檔", orderFile);
  std::optional<TQGX_Connect> connect;
  try {
    connect = ConnectGateway();
  } catch (const std::exception& e) {
    core_.Dialogs().ShowError(e.what());
    return;
  }
  if (!connect) return;
  bool stopped = false;
  std::optional<TRecordedFile> taken = TakeOrderFile(NamesOf(name), stopped);
  if (!taken) {
    if (stopped) timerBackOn.Dismiss();
    return;
  }
  Work(*taken, connect, false);
}

std::optional<TRecordedFile> TImportWorker::TakeOrderFile(TRecordedFile file, bool& stopped) {
  std::error_code ec;
  fs::create_directories(fs::path(file.archived).parent_path(), ec);
  file.exportStart = FileSize(file.exportFile);
  file.id = Record().BeginTake(file);
  if (TAPI_Common().MoveDataFile(file.found, file.working)) {
    Record().SetStage(file.id, TFileStage::Taken);
    file.stage = TFileStage::Taken;
    return file;
  }
  Record().Forget(file.id);
  // Gone: another client on the same folder took it first.
  if (!fs::exists(file.found, ec)) return std::nullopt;
  // Unread, it waits for a start that can take it.
  folder_.Refuse(fs::path(file.found).filename().string());
  core_.WriteAppLog("Log", "|Error|MoveDataFile:" + file.found + " => " + file.working);
  core_.AddWatchAction("錯誤", "匯入檔無法移至備份資料夾, 已停止匯入=>" + file.found);
  stopped = true;
  if (onImportStopped) onImportStopped();
  return std::nullopt;
}

TImportWorker::TWorkEnd TImportWorker::Work(TRecordedFile& file, std::optional<TQGX_Connect>& connect, bool resumed) {
  try {
    if (file.stage <= TFileStage::Taken && !connect) {
      connect = ConnectGateway();
      if (!connect) return TWorkEnd::Unfinished;
    }
    if (resumed && resumeShown_.insert(file.id).second) core_.AddWatchAction("續作", WhatIsLeft(file));
    if (file.stage <= TFileStage::Taken && !NumberAndExport(file, *connect)) {
      // Refused whole by its field count: archived, nothing printed or sent.
      Archive(file);
      Record().SetStage(file.id, TFileStage::Done);
      return TWorkEnd::Done;
    }
    if (file.stage == TFileStage::Read) Archive(file);
    if (file.stage == TFileStage::Archived) Print(file);
    if (file.stage == TFileStage::Printed) Send(file);
    return TWorkEnd::Done;
  } catch (const std::exception& e) {
    if (IsGatewayGone(e)) {
      // The rest waits for the gateway; the file stays unfinished.
      core_.WriteAppLog("Log", std::string("|Error|ImportNewestFile:") + e.what());
      core_.AddWatchAction("錯誤", "QGX連線中斷, 匯入檔未完成, 待QGX回應後續作=>" + file.working);
      return TWorkEnd::Unfinished;
    }
    // Any other failure ends the file as it stands: archived, the failure
    // shown, nothing of it printed.
    try {
      if (file.stage < TFileStage::Archived) Archive(file);
      Record().SetStage(file.id, TFileStage::Done);
    } catch (const std::exception& recordFailure) {
      core_.WriteAppLog("Log", std::string("|Error|ImportRecord:") + recordFailure.what());
    }
    core_.Dialogs().ShowError(e.what());
    return TWorkEnd::Done;
  }
}

std::optional<TImportWorker::TOrderRows> TImportWorker::ReadOrderRows(const std::string& path,
                                                                      const std::vector<std::string>& keys) {
  const TClientSettings& s = core_.Active();
  const std::vector<std::string> lines = ReadOrderLines(path);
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

void TImportWorker::TrimExport(const TRecordedFile& file, const std::vector<TRecordedOrder>& orders) {
  std::int64_t end = file.exportStart;
  for (const TRecordedOrder& order : orders) end = std::max(end, order.exportEnd);
  const std::int64_t size = FileSize(file.exportFile);
  if (size < 0 || size <= end) return;
  std::error_code ec;
  if (end < 0)
    fs::remove(file.exportFile, ec);
  else
    fs::resize_file(file.exportFile, static_cast<std::uintmax_t>(end), ec);
  if (ec) throw std::system_error(ec, "cannot cut back " + file.exportFile);
}

bool TImportWorker::NumberAndExport(TRecordedFile& file, TQGX_Connect& connect) {
  const TClientSettings& s = core_.Active();
  std::vector<std::string> keys;
  TAPI_Common().Split(',', s.FieldDefs_Import, keys);
  const std::optional<TOrderRows> rows = ReadOrderRows(file.working, keys);
  if (!rows) return false;
  const std::vector<TRecordedOrder> recorded = Record().Orders(file.id);
  std::map<int, const TRecordedOrder*> byLine;
  for (const TRecordedOrder& order : recorded) byLine[order.line] = &order;
  const bool exportOn = s.Export_txtFilePath_YN == "Y", printOn = s.Export_Printer_YN == "Y";
  if (exportOn) TrimExport(file, recorded);
  const TExportSettings exportSettings{s.FieldDefs_Export, s.Split, s.Export_Header, s.Export_txtFilePath};
  // The customer of a line stays for the numbers of the lines after it.
  const bool customerColumn = std::find(keys.begin(), keys.end(), "CustomerID") != keys.end();
  // The export end of the last line written, recorded with the next commit.
  std::optional<std::pair<int, std::int64_t>> unrecorded;
  // A line written is on record also when a later line fails.
  const platform::ScopeExit recordLastLine([&] {
    if (!unrecorded || std::uncaught_exceptions() == 0) return;
    try {
      Record().Exported(file.id, unrecorded->first, unrecorded->second);
    } catch (const std::exception&) {
      // The line is written again after a cut back to the line before.
    }
  });
  for (std::size_t i = 0; i < rows->size(); ++i) {
    const int line = static_cast<int>(i + 1);
    const auto known = byLine.find(line);
    TWayBillPage page;
    if (known != byLine.end()) {
      if (exportOn && known->second->exportEnd >= 0 && !customerColumn) continue;
      page = WaybillPageOfText(known->second->page);
      if (customerColumn) connect.FCustomerID = page.CustomerID();
      if (!exportOn || known->second->exportEnd >= 0) continue;
      if (unrecorded) Record().Exported(file.id, unrecorded->first, unrecorded->second);
      unrecorded.reset();
    } else {
      page = MakeWaybill(keys, (*rows)[i], connect);
      AssignTrackingNumber(page, connect);
      // On record before its export line: a crash after this never gives
      // the order another number.
      Record().Numbered(file.id, line, WaybillPageText(page), unrecorded);
      unrecorded.reset();
    }
    if (exportOn) {
      WriteExportLine(page, file.exportFile, line, exportSettings);
      unrecorded = {line, FileSize(file.exportFile)};
      core_.AddWatchAction("已匯出", file.exportFile);
    }
    if (printOn) core_.AddWatchAction("列印", "輸出印表機中...");
  }
  if (unrecorded)
    Record().Exported(file.id, unrecorded->first, unrecorded->second, TFileStage::Read);
  else
    Record().SetStage(file.id, TFileStage::Read);
  file.stage = TFileStage::Read;
  return true;
}

void TImportWorker::Archive(TRecordedFile& file) {
  std::error_code ec;
  const bool moved = TAPI_Common().MoveDataFile(file.working, file.archived) ||
                     (!fs::exists(file.working, ec) && fs::exists(file.archived, ec));
  if (!moved) {
    // Read and recorded, it stays under its working name.
    core_.WriteAppLog("Log", "|Error|MoveDataFile:" + file.working + " => " + file.archived);
    core_.AddWatchAction("錯誤", "匯入檔無法改為備份檔名=>" + file.working);
  }
  Record().SetStage(file.id, TFileStage::Archived);
  file.stage = TFileStage::Archived;
}

void TImportWorker::Print(TRecordedFile& file) {
  const std::vector<TRecordedOrder> orders = Record().Orders(file.id);
  if (core_.Active().Export_Printer_YN != "Y" || orders.empty()) {
    Record().SetStage(file.id, TFileStage::Done);
    file.stage = TFileStage::Done;
    return;
  }
  // The run's own list, freed when it ends.
  TWayBillPageList PrintDataList;
  for (const TRecordedOrder& order : orders)
    PrintDataList.Add(std::make_unique<TWayBillPage>(WaybillPageOfText(order.page)));
  const TPrintOutcome outcome = printing_.PrintOnly(PrintDataList);
  if (!outcome.printed) {
    Record().SetStage(file.id, TFileStage::Done);
    file.stage = TFileStage::Done;
  } else {
    std::vector<std::pair<int, std::string>> forms;
    for (std::size_t i = 0; i < orders.size() && i < outcome.forms.size(); ++i)
      forms.emplace_back(orders[i].line, outcome.forms[i]);
    Record().Printed(file.id, forms, outcome.job);
    file.stage = TFileStage::Printed;
  }
  for (const std::string& message : outcome.messages) core_.Dialogs().ShowMessage(message, "Rivo_Lumo");
}

void TImportWorker::Send(TRecordedFile& file) {
  TPrintOutcome outcome;
  std::vector<int> lines;
  for (const TRecordedOrder& order : Record().Orders(file.id)) {
    if (order.settled || order.form.empty()) continue;
    outcome.forms.push_back(order.form);
    lines.push_back(order.line);
  }
  // Settled forms go on record a batch at a time: a crash sends at most a
  // batch again.
  constexpr std::size_t kSettledBatch = 32;
  std::size_t settled = 0;
  std::vector<int> unrecorded;
  const auto record = [&] {
    Record().Settled(file.id, unrecorded);
    unrecorded.clear();
  };
  printing_.Upload(outcome, [&](const std::vector<std::size_t>& indexes) {
    for (const std::size_t i : indexes) unrecorded.push_back(lines[i]);
    settled += indexes.size();
    if (unrecorded.size() >= kSettledBatch) record();
  });
  record();
  // Forms that could not be written into the kept list are sent again by a
  // later tick.
  if (settled == outcome.forms.size()) {
    Record().SetStage(file.id, TFileStage::Done);
    file.stage = TFileStage::Done;
  }
  for (const std::string& message : outcome.messages) core_.Dialogs().ShowMessage(message, "Rivo_Lumo");
}

std::string TImportWorker::WhatIsLeft(const TRecordedFile& file) {
  const std::vector<TRecordedOrder> orders = Record().Orders(file.id);
  const auto count = [&](auto pred) { return std::to_string(std::count_if(orders.begin(), orders.end(), pred)); };
  const std::string exported = count([](const TRecordedOrder& o) { return o.exportEnd >= 0; });
  const std::string unsent = count([](const TRecordedOrder& o) { return !o.settled && !o.form.empty(); });
  std::string left;
  if (file.stage <= TFileStage::Taken)
    left = "編號, 匯出, 列印, 上傳";
  else if (file.stage < TFileStage::Printed)
    left = "列印, 上傳";
  else
    left = "上傳 " + unsent + " 筆";
  return (file.stage < TFileStage::Archived ? file.working : file.archived) + "=>已編號 " +
         std::to_string(orders.size()) + " 筆, 已匯出 " + exported + " 筆, 續作: " + left;
}

}  // namespace qgx::client
