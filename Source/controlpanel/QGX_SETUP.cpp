// QGX_SETUP: the control panel. "start" and "stop" (any letter case,
// blanks ignored) register and start, or stop and unregister, the gateway
// service without a window; anything else opens the login and then the
// main form.
#include <QApplication>

#include <iostream>

#include "controlpanel/FormLook.h"
#include "controlpanel/LoginSession.h"
#include "controlpanel/QGX_SETUP_Data.h"
#include "controlpanel/forms/QGX_SETUP_Login.h"
#include "controlpanel/forms/QGX_SETUP_Main.h"
#include "controlpanel/forms/QtPanelDialogs.h"
#include "foundation/LogFunc.h"
#include "platform/Text.h"
#include "platform/qt/QtTranslations.h"

namespace {

std::string CommandWord(int argc, char** argv) {
  return argc > 1 ? qgx::platform::LowerCase(qgx::platform::Trim(argv[1])) : std::string();
}

// What the data module found wrong at its start, said before the program
// goes on: a damaged database must not keep the service from being stopped
// or the panel (whose restore and address update repair it) from opening.
std::string StartupReport(const qgx::controlpanel::TdmQGX_SETUP& dm) {
  return dm.StartupFailure().empty() ? std::string()
                                     : "系統重整所有相關資料庫時發生錯誤：" + dm.StartupFailure();
}

int RunCommand(const std::string& word) {
  try {
    qgx::controlpanel::TdmQGX_SETUP dm;
    if (const std::string report = StartupReport(dm); !report.empty()) std::cerr << report << std::endl;
    if (word == "start") {
      dm.Sys_Start();
    } else {
      dm.Sys_Stop();
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
}

int RunWindows(int argc, char** argv) {
  using namespace qgx::controlpanel;
  QApplication app(argc, argv);
  qgx::platform::InstallQtTranslations(app);
  // The application's title is the message boxes' caption (QtPanelDialogs);
  // no display name, which Qt would append to every window's caption.
  SetApplicationTitle(FormLookFor(false).title);
  TQtPanelDialogs dialogs;
  std::unique_ptr<TdmQGX_SETUP> dm;
  try {
    dm = std::make_unique<TdmQGX_SETUP>();
  } catch (const std::exception& e) {
    dialogs.Error(e.what());
    return 1;
  }
  if (const std::string report = StartupReport(*dm); !report.empty()) dialogs.Error(report);
  dm->ProcessMessages = [] { QCoreApplication::processEvents(); };
  {
    TLoginSession session(*dm, dialogs);
    session.ShowWelcome();
    TfrmQGX_SETUP_Login login(session);
    if (login.exec() != QDialog::Accepted) return 0;
  }
  TfrmQGX_SETUP_Main main(*dm, dialogs);
  dialogs.SetParent(&main);
  main.show();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  qgx::LogStart();
  qgx::InstallCrashHandler();
  const std::string word = CommandWord(argc, argv);
  if (word == "start" || word == "stop") return RunCommand(word);
  return RunWindows(argc, argv);
}
