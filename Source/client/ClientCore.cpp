/*
 * Holds the settings twice: page_ as the window edits it and active_ as the rest of the program
 * uses it. LoadSettings fills page_ from a fresh API.ini object. Even when that load throws, it
 * copies page_ to active_ and derives the template, the column lists and the timer period from it.
 * The save buttons write one page's keys to the file and copy them into active_.
 */
#include "client/ClientCore.h"

#include "platform/ScopeExit.h"

namespace qgx::client {

// appLog_ and unsent_ use programDir_ in their initializers, which works because programDir_ is
// declared before them.
TClientCore::TClientCore(std::string programDir, platform::Clock& clock, TClientDialogs& dialogs, TImportTimer& timer)
    : programDir_(std::move(programDir)),
      clock_(clock),
      dialogs_(dialogs),
      timer_(timer),
      appLog_(programDir_ + "API_Log", clock),
      watch_(clock) {}

TAPI_Ini& TClientCore::Ini() {
  // Made on first use by a save or copy; constructing it creates API.ini when the file is missing.
  if (!ini_) ini_ = std::make_unique<TAPI_Ini>(programDir_ + "API.ini", clock_);
  return *ini_;
}

void TClientCore::LoadSettings() {
  // Always a fresh object, so its Existed() describes the file as it is at this load.
  ini_ = std::make_unique<TAPI_Ini>(programDir_ + "API.ini", clock_);
  // A load that fails at a key keeps what it read before it, in the page
  // and the copies alike, as the controls it had already filled would.
  const platform::ScopeExit finish([this] {
    active_ = page_;
    strReportName = PaperToTemplate(page_.Export_Paper);
    // An empty key keeps the column lists already loaded.
    if (!page_.FieldDefs_Import.empty()) LoadImportColumns(page_.FieldDefs_Import);
    if (!page_.FieldDefs_Export.empty()) LoadExportColumns(page_.FieldDefs_Export);
    timer_.SetInterval(FrequencyMilliseconds(page_.Frequency));
  });
  // Qualified so that it calls the free function that fills page_, not this member.
  client::LoadSettings(*ini_, page_);
}

void TClientCore::LoadImportColumns(const std::string& keys) {
  const int count = importColumns_.LoadKeys(keys);
  WriteAppLog("Log", "TData Count = " + std::to_string(count));
}

void TClientCore::LoadExportColumns(const std::string& keys) {
  exportColumnCount = exportColumns_.LoadKeys(keys);
  WriteAppLog("Log", "TData Count = " + std::to_string(exportColumnCount));
}

std::string TClientCore::SaveColumnList(const TColumnPage& page, const std::string& section, const std::string& key) {
  const std::string text = page.SaveText();
  Ini().WriteIni(section, key, text);
  return text;
}

void TClientCore::SaveImportPage() {
  // The key is written and stored in page_ before SaveImportSettings, so a bad port that raises
  // there still leaves the column list saved.
  page_.FieldDefs_Import = SaveColumnList(importColumns_, "setting", "FieldDefs_Import");
  SaveImportSettings(Ini(), page_, active_);
  dialogs_.ShowMessage("匯入設定儲存完成, 請記得重新啟動!", "完成");
}

void TClientCore::SaveExportPage() {
  page_.FieldDefs_Export = SaveColumnList(exportColumns_, "setting", "FieldDefs_Export");
  SaveExportSettings(Ini(), page_, active_);
  dialogs_.ShowMessage("匯出設定儲存完成, 請記得重新啟動!", "完成");
}

void TClientCore::CopyImportColumns() {
  if (exportColumns_.Count() != 0) {
    if (!dialogs_.AskYesNo("注意！是否將目前設定匯出欄位清除, 並複製匯入欄位？")) return;
    exportColumns_.Clear();
  }
  // The import list is read from the file, so import columns that were changed but not saved are
  // not copied.
  LoadExportColumns(Ini().ReadIni("setting", "FieldDefs_Import"));
  page_.FieldDefs_Export = SaveColumnList(exportColumns_, "setting", "FieldDefs_Export");
  SaveExportSettings(Ini(), page_, active_);
}

void TClientCore::WriteAppLog(const std::string& kind, const std::string& text) {
  appLog_.LogRecord("Log_AP_", "|" + kind + "|" + text);
}

}  // namespace qgx::client
