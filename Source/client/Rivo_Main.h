// Rivo_Main: TForm4, the desktop client's main window: the system page with
// the start, stop and restart buttons and the activity list, and the import
// and export settings pages. The window only shows a TClientCore and hands
// its buttons to it; every control carries the object name the client's
// documentation uses (btnSys_Start, lvImport, chkImport_Save, ...).
#pragma once

#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace qgx::client {

class TClientCore;
class TClientDialogs;
class TImportWorker;
class TReportPrinter;

class TForm4 : public QMainWindow {
 public:
  // Builds the window on the program folder programDir (with a trailing
  // "/"), loads the settings and honours an "autostart" argument. Message
  // boxes and questions go to dialogs when given (tests), else to modal
  // boxes.
  // The waybills print through report (the report engine when null).
  TForm4(const std::string& programDir, const std::vector<std::string>& arguments,
         platform::Clock& clock = platform::SystemClock(), TClientDialogs* dialogs = nullptr,
         TReportPrinter* report = nullptr);
  ~TForm4() override;

  // For tests, which drive the window's logic without its widgets; the
  // program itself never calls these.
  TClientCore& Core();
  TImportWorker& Worker();

 private:
  struct Ui;
  std::unique_ptr<Ui> ui_;
};

}  // namespace qgx::client
