// TfrmQGX_SETUP_Login: the login dialog. It closes with Accepted when the
// password was right; the rules are LoginSession's.
#pragma once

#include <QDialog>

#include "controlpanel/LoginSession.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace qgx::controlpanel {

class TfrmQGX_SETUP_Login final : public QDialog {
 public:
  explicit TfrmQGX_SETUP_Login(TLoginSession& session, QWidget* parent = nullptr);
  ~TfrmQGX_SETUP_Login() override;

  void btnVerifyPasswordClick();
  void btnCloseClick() { reject(); }

  // The controls (owned by the dialog).
  QLineEdit* edPassword;
  QPushButton* btnVerifyPassword;
  QPushButton* btnClose;

 private:
  TLoginSession& FSession;
};

}  // namespace qgx::controlpanel
