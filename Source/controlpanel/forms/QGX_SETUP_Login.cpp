/*
 * Builds the fixed-size login dialog, centred on the primary screen, and turns a click of its
 * verify button into one call of TLoginSession::Verify. The dialog and the session are linked
 * through EnableDialog, a callback that the constructor installs and the destructor clears, so the
 * session can enable or disable the dialog only while it exists. The step that Verify returns
 * decides whether the dialog closes accepted, closes rejected or stays open for another try.
 */
#include "controlpanel/forms/QGX_SETUP_Login.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "controlpanel/forms/GuardedSlot.h"
#include "platform/Text.h"

namespace qgx::controlpanel {

TfrmQGX_SETUP_Login::TfrmQGX_SETUP_Login(TLoginSession& session, QWidget* parent) : QDialog(parent), FSession(session) {
  setWindowTitle(QString::fromUtf8("登入 QGX 管理介面"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* product = new QLabel(QStringLiteral("Quoba Gateway System"), this);
  QFont big = product->font();
  big.setPointSize(big.pointSize() + 6);
  big.setBold(true);
  product->setFont(big);
  auto* caption = new QLabel(QString::fromUtf8("登入密碼"), this);
  edPassword = new QLineEdit(this);
  edPassword->setObjectName("edPassword");
  edPassword->setEchoMode(QLineEdit::Password);
  edPassword->setStyleSheet("lineedit-password-character: 9679");  // "●"
  edPassword->setMinimumWidth(220);
  auto* hint = new QLabel(QString::fromUtf8("密碼大小寫不限"), this);
  btnVerifyPassword = new QPushButton(QString::fromUtf8("驗證密碼"), this);
  btnVerifyPassword->setObjectName("btnVerifyPassword");
  // The default button takes Enter pressed in the password edit, so typing the password and
  // pressing Enter verifies it.
  btnVerifyPassword->setDefault(true);
  btnClose = new QPushButton(QString::fromUtf8("離開"), this);
  btnClose->setObjectName("btnClose");

  auto* grid = new QGridLayout(this);
  grid->addWidget(product, 0, 0, 1, 2);
  grid->addWidget(caption, 1, 0);
  grid->addWidget(edPassword, 1, 1);
  grid->addWidget(hint, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnVerifyPassword);
  buttons->addWidget(btnClose);
  grid->addLayout(buttons, 3, 0, 1, 2);
  // The layout fixes the dialog's size to its contents, so the dialog cannot be resized.
  grid->setSizeConstraint(QLayout::SetFixedSize);

  FSession.EnableDialog = [this](bool enabled) { setEnabled(enabled); };
  connect(btnVerifyPassword, &QPushButton::clicked, this,
          Guarded(this, session.Dialogs(), [this] { btnVerifyPasswordClick(); }));
  connect(btnClose, &QPushButton::clicked, this, Guarded(this, session.Dialogs(), [this] { btnCloseClick(); }));
  adjustSize();
  // adjustSize comes first so that rect() already has the final size; the dialog's centre is then
  // put on the centre of the screen's available area. Without a primary screen the dialog stays
  // where Qt places it.
  if (QScreen* screen = QApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
}

// Cleared so the session cannot call into a destroyed dialog.
TfrmQGX_SETUP_Login::~TfrmQGX_SETUP_Login() { FSession.EnableDialog = nullptr; }

void TfrmQGX_SETUP_Login::btnVerifyPasswordClick() {
  // The trimmed text is also written back, so the edit shows exactly what was checked.
  std::string text = platform::Trim(edPassword->text().toStdString());
  edPassword->setText(QString::fromStdString(text));
  const TLoginStep step = FSession.Verify(text);
  switch (step) {
    case TLoginStep::Accepted: accept(); break;
    // After a wrong password the text is selected, so the next try typed replaces it.
    case TLoginStep::TryAgain:
      edPassword->setFocus();
      edPassword->selectAll();
      break;
    // ForcedLogout closes the dialog as rejected, the same result as the close button.
    case TLoginStep::ForcedLogout: reject(); break;
  }
}

}  // namespace qgx::controlpanel
