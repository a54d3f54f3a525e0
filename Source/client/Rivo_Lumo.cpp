// Rivo_Lumo: the desktop shipping client. It imports order files on a timer,
// asks the gateway for routing codes and tracking numbers, writes the export
// file, prints the waybills and serves print requests of other programs.
#include <QApplication>

#include "client/Rivo_Main.h"
#include "platform/AppDir.h"
#include "platform/qt/QtTranslations.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  qgx::platform::InstallQtTranslations(app);
  qgx::client::TForm4 form(qgx::platform::ProgramDir(), qgx::platform::ProgramArguments());
  // The client runs minimised to the task bar; it minimises once, at start,
  // and stays where the user puts it afterwards.
  form.showMinimized();
  return app.exec();
}
