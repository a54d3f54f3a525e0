// PasswordPage: the page pgPassword "變更密碼" of the main form; its rules
// are PasswordChange's.
#pragma once

#include "controlpanel/PasswordChange.h"
#include "controlpanel/forms/PanelPage.h"

class QLineEdit;
class QPushButton;

namespace qgx::controlpanel {

class TPasswordPage final : public TPanelPage {
 public:
  TPasswordPage(TdmQGX_SETUP& dm, TPanelDialogs& dialogs, QWidget* parent = nullptr);

  // pgPasswordShow: empties the edits, disables the button, focuses the old edit.
  void PageShow() override;
  bool CanLeave() override;
  void btnAdmin_ChangePasswordClick();

  QLineEdit* edAdmin_OldPassword;
  QLineEdit* edAdmin_NewPassword;
  QLineEdit* edAdmin_NewPasswordConfirm;
  QPushButton* btnAdmin_ChangePassword;

 private:
  void edAdmin_NewPasswordChange();

  TPanelDialogs& FDialogs;
  TPasswordChange FChange;
  bool FModified = false;
};

}  // namespace qgx::controlpanel
