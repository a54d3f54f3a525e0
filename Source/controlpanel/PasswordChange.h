// PasswordChange: the rules of the password page — which edit must be
// filled, the confirmation, the change itself and its messages. The page
// hands over its three edits and applies what comes back.
#pragma once

#include <string>

#include "controlpanel/PanelDialogs.h"
#include "controlpanel/QGX_SETUP_Data.h"

namespace qgx::controlpanel {

struct TPasswordEdits {
  std::string oldPassword;
  std::string newPassword;
  std::string newPasswordConfirm;
};

enum class TPasswordFocus { Old, New };

struct TPasswordOutcome {
  bool changed = false;  // the page starts afresh
  TPasswordFocus focus = TPasswordFocus::Old;
};

class TPasswordChange {
 public:
  TPasswordChange(TdmQGX_SETUP& dm, TPanelDialogs& dialogs) : FDm(dm), FDialogs(dialogs) {}

  // The save button is enabled exactly while the new password is not empty.
  static bool CanSave(const TPasswordEdits& edits) { return !edits.newPassword.empty(); }

  // btnAdmin_ChangePasswordClick. Trims the new edits and empties them as
  // the rules say (all three after a change).
  TPasswordOutcome Submit(TPasswordEdits& edits);

 private:
  TdmQGX_SETUP& FDm;
  TPanelDialogs& FDialogs;
};

}  // namespace qgx::controlpanel
