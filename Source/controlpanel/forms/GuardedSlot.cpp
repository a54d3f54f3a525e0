/*
 * Runs a panel handler and turns a std::exception into a log line, a usable window again and an
 * error box. Other throws pass through.
 */
#include "controlpanel/forms/GuardedSlot.h"

#include <QWidget>

#include "foundation/log/LogFunc.h"

namespace qgx::controlpanel {

void RunGuarded(QWidget* widget, TPanelDialogs& dialogs, const std::function<void()>& handler) {
  try {
    handler();
    return;
  } catch (const std::exception& e) {
    LogException(e, "畫面操作失敗.");
    if (widget != nullptr) widget->window()->setEnabled(true);
    dialogs.Error(e.what());
  }
}

}  // namespace qgx::controlpanel
