// QGX_SETUP: the control panel. "start" and "stop" (any letter case,
// blanks ignored) register and start, or stop and unregister, the gateway
// service without a window; anything else opens the login and then the
// main form. An unknown word is named with the usage line first; without a
// display the window face says so and ends with exit code 1 instead of
// Qt's abort.
#include <QApplication>

#include <cstdlib>
#include <iostream>

#include "controlpanel/FormLook.h"
#include "controlpanel/LoginSession.h"
#include "controlpanel/QGX_SETUP_Data.h"
#include "controlpanel/forms/QGX_SETUP_Login.h"
#include "controlpanel/forms/QGX_SETUP_Main.h"
#include "controlpanel/forms/QtPanelDialogs.h"
#include "foundation/log/LogFunc.h"
#include "platform/Text.h"
#include "platform/qt/QtTranslations.h"

namespace {

constexpr const char* kUsage =
    "usage: QGX_SETUP [start | stop]\n"
    "  start  register QGX_SERVICE (automatic start) and start it\n"
    "  stop   stop it and remove the registration\n"
    "  (none) the login and the main window\n";
constexpr const char* kNeedsDisplay =
    "QGX_SETUP: the window needs a display (an X11 or Wayland session: DISPLAY or WAYLAND_DISPLAY); "
    "QT_QPA_PLATFORM=offscreen runs it without one. The words start and stop need none.\n";

std::string CommandWord(int argc, char** argv) {
  return argc > 1 ? qgx::platform::LowerCase(qgx::platform::Trim(argv[1])) : std::string();
}

// What the data module found wrong at its start, said before the program
// goes on: a damaged database must not keep the service from being stopped
// or the panel (whose restore and address update repair it) from opening.
std::string StartupReport(const qgx::controlpanel::TdmQGX_SETUP& dm) {
  return dm.StartupFailure().empty() ? std::string() : "系統重整所有相關資料庫時發生錯誤：" + dm.StartupFailure();
}

int RunCommand(const std::string& word) {
  try {
    qgx::controlpanel::TdmQGX_SETUP dm;
    if (!dm.StartupNotice().empty()) std::cerr << dm.StartupNotice() << std::endl;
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

bool EnvironmentNames(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// A platform that QT_QPA_PLATFORM names is Qt's to try; else an X11 or a
// Wayland session must be there.
bool DisplayNamed() {
  return EnvironmentNames("QT_QPA_PLATFORM") || EnvironmentNames("DISPLAY") || EnvironmentNames("WAYLAND_DISPLAY");
}

QtMessageHandler g_qtHandler = nullptr;

// While the application starts: a platform that cannot be opened (a display
// named but not reachable) is Qt's fatal message, which would abort. Its
// advice (reinstall the application) does not help; the warning before it
// has named the display already.
void StartMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    std::cerr << "QGX_SETUP: no display could be opened.\n" << kNeedsDisplay << std::flush;
    std::_Exit(1);
  }
  if (g_qtHandler)
    g_qtHandler(type, context, message);
  else
    std::cerr << message.toStdString() << "\n";
}

int RunWindows(int argc, char** argv) {
  using qgx::controlpanel::FormLookFor;
  using qgx::controlpanel::SetApplicationTitle;
  using qgx::controlpanel::TdmQGX_SETUP;
  using qgx::controlpanel::TfrmQGX_SETUP_Login;
  using qgx::controlpanel::TfrmQGX_SETUP_Main;
  using qgx::controlpanel::TLoginSession;
  using qgx::controlpanel::TQtPanelDialogs;
  g_qtHandler = qInstallMessageHandler(StartMessages);
  QApplication app(argc, argv);
  qInstallMessageHandler(g_qtHandler);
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
  if (!dm->StartupNotice().empty()) dialogs.Information(dm->StartupNotice());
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
  if (!word.empty()) std::cerr << "QGX_SETUP: \"" << argv[1] << "\" is no word of QGX_SETUP.\n";
  if (!DisplayNamed()) {
    std::cerr << kNeedsDisplay << kUsage << std::flush;
    return 1;
  }
  if (!word.empty()) std::cerr << kUsage << "The window opens.\n" << std::flush;
  return RunWindows(argc, argv);
}
