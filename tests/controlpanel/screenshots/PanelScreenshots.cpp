// Takes the screenshots of the control panel under docs/: the login dialog,
// the main form with each of its pages, in production and in sandbox look,
// and the restore's question (a message box with Qt's own buttons). It runs the real forms on a temporary program
// folder (nothing is started or registered: the service manager is a supervisor there too). Usage:
// qgx_panel_screenshots <output folder>   (see scripts/panel-screenshots.sh)
#include <QApplication>
#include <QEventLoop>
#include <QTabWidget>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "controlpanel/LoginSession.h"
#include "controlpanel/QGX_SETUP_Data.h"
#include "controlpanel/forms/QGX_SETUP_Login.h"
#include "controlpanel/forms/QGX_SETUP_Main.h"
#include "controlpanel/forms/QtPanelDialogs.h"
#include "foundation/settings/QGX_Common.h"
#include "platform/Sqlite.h"
#include "platform/qt/QtTranslations.h"

namespace fs = std::filesystem;
using namespace qgx::controlpanel;

namespace {

// Every question is answered Yes and every file chooser returns an empty name, so no modal dialog
// ever waits for input. Only errors are printed, to stderr.
class SilentDialogs final : public TPanelDialogs {
 public:
  void Information(const std::string&) override {}
  void Warning(const std::string&) override {}
  void Error(const std::string& text) override { std::cerr << "error: " << text << "\n"; }
  bool Question(const std::string&, bool) override { return true; }
  std::string OpenFileName(const std::string&, const std::string&) override { return {}; }
  std::string SaveFileName(const std::string&, const std::string&) override { return {}; }
  void ProcessMessages() override { QCoreApplication::processEvents(); }
};

// Runs the event loop for 300 ms so that layout and painting finish before a widget is grabbed.
void Settle() {
  QEventLoop loop;
  QTimer::singleShot(300, &loop, &QEventLoop::quit);
  loop.exec();
}

// Grabs the widget as a PNG, prints the outcome, and returns false on failure; main folds that
// result into its exit code.
bool Save(QWidget& widget, const fs::path& file) {
  Settle();
  const bool ok = widget.grab().save(QString::fromStdString(file.string()), "PNG");
  std::cout << (ok ? "wrote " : "FAILED ") << file.string() << "\n";
  return ok;
}

// Writes only IsSandBoxMode into the settings file. It must run before the pass's data module is
// built, since that module and its form read the look from the settings.
void SetSandbox(bool sandbox) {
  qgx::TXmlIni settings;
  qgx::UpdateConfigFile(settings, {{"Admin", "IsSandBoxMode", sandbox ? "true" : "false"}});
}

}  // namespace

int main(int argc, char** argv) {
  // A missing output folder argument exits with 2, kept apart from the 1 returned when a
  // screenshot fails.
  if (argc < 2) {
    std::cerr << "usage: qgx_panel_screenshots <output folder>\n";
    return 2;
  }
  const fs::path out = fs::absolute(argv[1]);
  fs::create_directories(out);
  // mkdtemp replaces the XXXXXX in place, which is why the template is a writable char array and
  // not a string literal.
  char tmpl[] = "/tmp/qgx_panel_shots_XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return 1;
  const fs::path dir = tmpl;
  fs::create_directories(dir / "Data");
  // The shipped default settings are copied in so that the data module starts from a known
  // configuration. The environment variables that follow point the program folder and the service
  // root at the temporary folder before anything reads them.
  fs::copy_file(fs::path(QGX_DIST_DIR) / "Data/QGX_Config_Default.xi", dir / "Data/QGX_Config_Default.xi");
  ::setenv("QGX_APP_DIR", dir.c_str(), 1);
  ::setenv("QGX_SERVICE_ROOT", (dir / "services").c_str(), 1);

  QApplication app(argc, argv);
  qgx::platform::InstallQtTranslations(app);
  SilentDialogs dialogs;
  bool ok = true;
  {
    TdmQGX_SETUP dm;
    TLoginSession session(dm, dialogs);
    TfrmQGX_SETUP_Login login(session);
    login.show();
    ok &= Save(login, out / "controlpanel-login.png");
  }
  // Two passes, production then sandbox. Each builds a new data module after SetSandbox, so it
  // reads the look for that pass, and seeds the sample customers into its main database.
  for (const bool sandbox : {false, true}) {
    SetSandbox(sandbox);
    TdmQGX_SETUP dm;
    // Two sample customers, one with a number range, for the customer grid.
    qgx::platform::sqlite::Database::Open(dm.MainDatabaseFile(), qgx::platform::sqlite::OpenMode::ReadWrite)
        .Exec(
            "insert into customer (customer_id, customer_name, auth_code, verified, is_zqv_customer, create_time) "
            "values ('8012345678', '台北示範商行', 'a1b2c3d4e5', 1, 1, '2025-01-01 09:00:00'), "
            "('8023456789', '高雄測試公司', 'z9y8x7w6', 0, 0, '2025-01-02 10:30:00');"
            "insert into waybill_range (customer_id, waybill_type, waybill_id_start, waybill_id_end, "
            "waybill_id_current) values ('8012345678', 'A', 100000, 100999, 100200)");
    TfrmQGX_SETUP_Main form(dm, dialogs);
    form.show();
    for (int i = 0; i < form.pgMain->count(); ++i) {
      // Hidden pages, such as the manual-update page when on line, are skipped rather than shot.
      if (!form.pgMain->isTabVisible(i)) continue;
      form.pgMain->setCurrentIndex(i);
      const std::string name = form.pgMain->widget(i)->objectName().toStdString();
      // Files are named after the page's object name, with "sandbox-" added in the sandbox pass.
      ok &= Save(form, out / ("controlpanel-" + std::string(sandbox ? "sandbox-" : "") + name + ".png"));
    }
    // The restore question is shot only once, in the production pass.
    if (sandbox) continue;
    auto question =
        PanelMessageBox(QMessageBox::Warning,
                        "請注意！\n\n此QGX還原功能會將契約客戶資料、功能選項與MySQL連線設定還原回原先備份時的狀態。\n\n"
                        "您確定要執行還原功能嗎？",
                        QMessageBox::Yes | QMessageBox::No, &form);
    question->show();
    ok &= Save(*question, out / "controlpanel-restore-question.png");
  }
  // The temporary program folder is removed, and the exit code is 0 only if every image was
  // written.
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
