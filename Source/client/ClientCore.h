// ClientCore: the state and the operations of the desktop client's main form
// (TForm4) that need no widgets: the settings as the pages hold them and
// their program-wide copies, the two column pages, the app log and the
// activity list. The window shows this object and forwards its buttons to
// it; tests drive it directly.
//
// Belongs to the main thread.
#pragma once

#include <memory>
#include <string>

#include "client/API_Ini.h"
#include "client/API_Log.h"
#include "client/ClientDialogs.h"
#include "client/ClientSettings.h"
#include "client/ColumnPage.h"
#include "client/UnsentWaybills.h"
#include "client/WatchActions.h"
#include "platform/Clock.h"

namespace qgx::client {

class TClientCore {
 public:
  // programDir: the program folder with a trailing "/" (API.ini, API_Log/).
  TClientCore(std::string programDir, platform::Clock& clock, TClientDialogs& dialogs, TImportTimer& timer);

  const std::string& ProgramDir() const { return programDir_; }
  platform::Clock& Clock() { return clock_; }
  TClientDialogs& Dialogs() { return dialogs_; }
  TImportTimer& Timer() { return timer_; }

  // The values as the pages show them (the window writes its controls here
  // before a save and reads them after a load) and the program-wide copies.
  TClientSettings& Page() { return page_; }
  const TClientSettings& Active() const { return active_; }
  TClientSettings& MutableActive() { return active_; }
  TColumnPage& ImportColumns() { return importColumns_; }
  TColumnPage& ExportColumns() { return exportColumns_; }
  // txtImport_CustomerID is disabled while the import list has CustomerID.
  bool CustomerIdEditable() const { return !importColumns_.IsChecked("CustomerID"); }

  // LoadSettings: a fresh TAPI_Ini on API.ini, the keys into the page and
  // the copies, the column lists, the template of the paper and the timer
  // period. A bad port or frequency raises EConvertError (keys before it
  // are loaded).
  void LoadSettings();
  void LoadImportColumns(const std::string& keys);
  void LoadExportColumns(const std::string& keys);
  // The list's keys written as section/key of API.ini; answers the text.
  std::string SaveColumnList(const TColumnPage& page, const std::string& section, const std::string& key);

  // The buttons 儲存匯入設定, 儲存匯出設定 and 複製匯入欄位.
  void SaveImportPage();
  void SaveExportPage();
  void CopyImportColumns();

  void WriteAppLog(const std::string& kind, const std::string& text);
  void AddWatchAction(const std::string& kind, const std::string& text) { watch_.Add(kind, text); }
  TWatchActions& WatchActions() { return watch_; }
  // The printed waybills not sent yet, for the program's whole run.
  TUnsentWaybills& Unsent() { return unsent_; }

  // The template file chosen by the paper at the last load (strReportName).
  std::string strReportName;
  // The number of export column keys at the last export column load, -1
  // while none was loaded (the printing logs it per waybill).
  int exportColumnCount = -1;
  // The two versions a waybill shows (string_FileVersion,
  // address_db_version) with the gateway's on-line flag. The list being
  // printed is the import run's or the print request's own.
  std::string string_FileVersion, address_db_version, internet_online;

 private:
  TAPI_Ini& Ini();

  std::string programDir_;
  platform::Clock& clock_;
  TClientDialogs& dialogs_;
  TImportTimer& timer_;
  TAPI_Log appLog_;
  std::unique_ptr<TAPI_Ini> ini_;
  TClientSettings page_, active_;
  TColumnPage importColumns_{TColumnPage::TKind::Import};
  TColumnPage exportColumns_{TColumnPage::TKind::Export};
  TWatchActions watch_;
  TUnsentWaybills unsent_{programDir_};
};

}  // namespace qgx::client
