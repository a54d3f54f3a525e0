// LoginSession: the rules of the login dialog — the welcome hint while the
// password is the default one, at most five tries per run, each failure
// paused by three seconds (through the data module's clock) before its
// message. The dialog only wires its edit and buttons to this class.
#pragma once

#include <functional>
#include <string>

#include "controlpanel/PanelDialogs.h"
#include "controlpanel/QGX_SETUP_Data.h"

namespace qgx::controlpanel {

enum class TLoginStep { Accepted, TryAgain, ForcedLogout };

class TLoginSession {
 public:
  static constexpr int kMaxTries = 5;
  static constexpr int kFailurePauseMs = 3000;

  TLoginSession(TdmQGX_SETUP& dm, TPanelDialogs& dialogs) : FDm(dm), FDialogs(dialogs) {}

  // Shows the welcome message when the password is still the default.
  void ShowWelcome();
  // btnVerifyPasswordClick: trims text in place and checks it with the
  // dialog disabled; the dialog is enabled again before a wrong password's
  // pause and message. While no password is stored (the settings could not
  // be read) every try is refused at once with the reason.
  TLoginStep Verify(std::string& text);
  TPanelDialogs& Dialogs() { return FDialogs; }

  // The dialog's own enabling (false while the password is checked).
  std::function<void(bool)> EnableDialog;

 private:
  TdmQGX_SETUP& FDm;
  TPanelDialogs& FDialogs;
  int FRetryCount = 0;
};

}  // namespace qgx::controlpanel
