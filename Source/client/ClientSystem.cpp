/*
 * Drives the system page's start, stop and restart. running_ marks a start not yet stopped, and
 * importStopped_ marks an import that cannot or did not go on while the print service runs. Show
 * turns both into the status text and button states, then calls onChange. StartSystem reloads the
 * settings before anything else, so a start after a save checks the new values.
 */
#include "client/ClientSystem.h"

#include "client/DateText.h"
#include "client/ImportSettingsCheck.h"
#include "platform/ScopeExit.h"

namespace qgx::client {

void TClientSystem::Show(const std::string& text, bool running) {
  statusText = text;
  // While running, 啟動 stays enabled only when the import has stopped, so that a click can start
  // the import again.
  startEnabled = !running || importStopped_;
  stopEnabled = restartEnabled = running;
  if (onChange) onChange();
}

void TClientSystem::StartSystem() {
  core_.LoadSettings();
  // The settings are reloaded even here, but a second start of a system whose import runs changes
  // nothing else.
  if (running_ && !importStopped_) return;
  core_.Timer().SetEnabled(true);
  if (running_) {  // the print service runs on
    ShowStarted();
    return;
  }
  running_ = true;
  const int port = PortOrDefault(core_.Active().Import_PRINTPORT, kDefaultPrintPort);
  // ScopeExit also calls ShowStarted when Start raises, so a failed bind still shows the running
  // state with the timer on.
  const platform::ScopeExit shown([this] { ShowStarted(); });
  service_.Stop();
  service_.Start(port);
}

void TClientSystem::ShowStarted() {
  const std::vector<std::string> missing = MissingImportSettings(core_.Active());
  // The timer stays on either way: its ticks also send the kept waybills of
  // the print service, which runs without an import.
  importStopped_ = !missing.empty();
  Show(importStopped_ ? "匯入無法執行" : "運行中", true);
  core_.AddWatchAction("啟動", "系統運行中");
  for (const std::string& text : missing) core_.AddWatchAction("錯誤", "無法匯入=>" + text);
}

void TClientSystem::StopSystem() {
  if (!running_) return;
  // A No leaves the timer, the service and the status as they were.
  if (!core_.Dialogs().AskYesNo("是否停止運作?")) return;
  core_.Timer().SetEnabled(false);
  running_ = importStopped_ = false;
  service_.Stop();
  Show("停止", false);
  core_.AddWatchAction("停止", "系統停止");
}

void TClientSystem::ImportStopped() {
  if (!running_) return;
  importStopped_ = true;
  Show("匯入已停止", true);
}

void TClientSystem::Restart() {
  StopSystem();
  core_.Clock().SleepFor(std::chrono::milliseconds(3000));
  StartSystem();
  if (!running_) return;
  // An import unable to run keeps the text ShowStarted set; otherwise the status starts with the
  // restart's time as month/day and hours:minutes:seconds.
  if (!importStopped_) Show(FormatDateTime("MM/dd HH:mm:ss", core_.Clock().Now()) + " 重啟完成 , 運行中", true);
  core_.AddWatchAction("重啟", "重啟完成");
}

}  // namespace qgx::client
