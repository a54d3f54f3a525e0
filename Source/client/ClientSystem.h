// ClientSystem: the system page's switch: StartSystem (settings reloaded,
// the import timer on, the print service listening), StopSystem (after the
// user's Yes) and the restart between them, with the status text and the
// three buttons' states the page shows.
//
// Belongs to the main thread.
#pragma once

#include <functional>
#include <string>

#include "client/ClientCore.h"
#include "client/PrintService.h"

namespace qgx::client {

class TClientSystem {
 public:
  TClientSystem(TClientCore& core, TPrintService& service) : core_(core), service_(service) {}

  // Raises what the settings load or the print service's bind raises. A bind
  // that fails comes after the timer went on: the import runs while the
  // service stays down, and the page shows the running state, so that the
  // clerk can still stop the import. While the system runs, only an import
  // that stopped itself is started again. A start whose settings leave the
  // import unable to run (no import folder, no file type, no column list, a
  // folder that is not there) shows "匯入無法執行" with 啟動 enabled and an
  // activity row for each missing piece; the print service runs, and 啟動
  // checks again after a save.
  void StartSystem();
  void StopSystem();
  // StopSystem, a pause of 3 seconds, StartSystem.
  void Restart();
  // The import stopped itself (an order file it could not take; its timer
  // stays off) while the print service runs on: the page shows "匯入已停止"
  // with 啟動 enabled, and StartSystem starts the import again.
  void ImportStopped();
  // Between a start and a stop. The import timer itself is off while a run
  // or a print job works, and stays off after an order file that could not
  // be taken.
  bool Running() const { return running_; }

  // labSys_ActiveHint and the enabled states of btnSys_Start / _Stop / _Restart.
  std::string statusText = "停止";
  bool startEnabled = true, stopEnabled = false, restartEnabled = false;
  // Called after every change of the four above.
  std::function<void()> onChange;

 private:
  void Show(const std::string& text, bool running);
  // The state after a start: running, or the import unable to run.
  void ShowStarted();

  TClientCore& core_;
  TPrintService& service_;
  bool running_ = false, importStopped_ = false;
};

}  // namespace qgx::client
