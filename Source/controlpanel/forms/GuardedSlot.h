// GuardedSlot: every handler of the panel's windows runs through Guarded, so
// that no failure (a database error, a file that cannot be read) ever leaves
// a Qt slot or event handler, where it would end the program: the failure is
// logged, shown in an error box, and the window is usable again.
//
// Main thread only.
#pragma once

#include <functional>
#include <utility>

#include "controlpanel/PanelDialogs.h"

class QWidget;

namespace qgx::controlpanel {

// Runs handler. A failure is logged, shown through dialogs and, when widget
// is given, its window is enabled again (a handler may have disabled it for
// a long step).
void RunGuarded(QWidget* widget, TPanelDialogs& dialogs, const std::function<void()>& handler);

// handler wrapped for connect(): the slot runs it through RunGuarded.
template <class F>
auto Guarded(QWidget* widget, TPanelDialogs& dialogs, F handler) {
  return [widget, &dialogs, handler = std::move(handler)] { RunGuarded(widget, dialogs, handler); };
}

}  // namespace qgx::controlpanel
