/*
 * Builds the password page's three masked edits and its save button, wires their typing and the
 * click through Guarded, and leaves the checking and saving to the TPasswordChange member FChange.
 * PageShow resets the page and FModified. Typing in either new-password edit sets FModified, and
 * CanLeave turns that flag into a discard question. A click passes the edits to FChange.Submit: on
 * success the page is reset, otherwise the new-password fields are written back and the focus
 * moves.
 */
#include "controlpanel/forms/PasswordPage.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "controlpanel/forms/GuardedSlot.h"

namespace qgx::controlpanel {
namespace {

// Every password edit is made the same way, masked and with a capped width. The object name is set
// so the form and its tests can find the edit by name.
QLineEdit* PasswordEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setEchoMode(QLineEdit::Password);
  edit->setStyleSheet("lineedit-password-character: 9679");
  edit->setMaximumWidth(260);
  return edit;
}

}  // namespace

TPasswordPage::TPasswordPage(TdmQGX_SETUP& dm, TPanelDialogs& dialogs, QWidget* parent)
    : TPanelPage(parent), FDialogs(dialogs), FChange(dm, dialogs) {
  setObjectName("pgPassword");
  edAdmin_OldPassword = PasswordEdit(this, "edAdmin_OldPassword");
  edAdmin_NewPassword = PasswordEdit(this, "edAdmin_NewPassword");
  edAdmin_NewPasswordConfirm = PasswordEdit(this, "edAdmin_NewPasswordConfirm");
  btnAdmin_ChangePassword = new QPushButton(QString::fromUtf8("儲存密碼"), this);
  btnAdmin_ChangePassword->setObjectName("btnAdmin_ChangePassword");
  btnAdmin_ChangePassword->setMaximumWidth(160);

  auto* form = new QFormLayout;
  form->addRow(QString::fromUtf8("舊密碼"), edAdmin_OldPassword);
  form->addRow(QString::fromUtf8("新密碼"), edAdmin_NewPassword);
  form->addRow(QString::fromUtf8("新密碼確認"), edAdmin_NewPasswordConfirm);
  form->addRow(QString(), btnAdmin_ChangePassword);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addStretch();

  connect(edAdmin_NewPassword, &QLineEdit::textEdited, this,
          Guarded(this, dialogs, [this] { edAdmin_NewPasswordChange(); }));
  connect(edAdmin_NewPasswordConfirm, &QLineEdit::textEdited, this,
          Guarded(this, dialogs, [this] { edAdmin_NewPasswordChange(); }));
  connect(btnAdmin_ChangePassword, &QPushButton::clicked, this,
          Guarded(this, dialogs, [this] { btnAdmin_ChangePasswordClick(); }));
  // Called here so the page starts out reset: empty edits, a disabled button and FModified false.
  PageShow();
}

void TPasswordPage::PageShow() {
  edAdmin_OldPassword->clear();
  edAdmin_NewPassword->clear();
  edAdmin_NewPasswordConfirm->clear();
  btnAdmin_ChangePassword->setEnabled(false);
  FModified = false;
  edAdmin_OldPassword->setFocus();
}

// Runs only on textEdited, which Qt emits for the user's typing and not for setText, so the
// write-backs in btnAdmin_ChangePasswordClick do not mark the page modified. The button needs only
// a non-empty new password; the fuller rule is TPasswordChange::CanSave.
void TPasswordPage::edAdmin_NewPasswordChange() {
  FModified = true;
  btnAdmin_ChangePassword->setEnabled(!edAdmin_NewPassword->text().isEmpty());
}

bool TPasswordPage::CanLeave() {
  if (!FModified) return true;
  // A Yes lets the page go with the edits still filled; the next PageShow empties them.
  return FDialogs.Question("您的密碼變更尚未儲存, 請問您要捨棄您的變更結果嗎？.", true);
}

void TPasswordPage::btnAdmin_ChangePasswordClick() {
  TPasswordEdits edits{edAdmin_OldPassword->text().toStdString(), edAdmin_NewPassword->text().toStdString(),
                       edAdmin_NewPasswordConfirm->text().toStdString()};
  const TPasswordOutcome outcome = FChange.Submit(edits);
  // After a successful submit, PageShow empties all three edits and clears FModified, so the page
  // can then be left without the question.
  if (outcome.changed) {
    PageShow();
    return;
  }
  // Otherwise only the two new-password fields are written back from edits, so they show whatever
  // Submit left in them. The old password stays as typed, and the button follows CanSave on those
  // same values.
  edAdmin_NewPassword->setText(QString::fromStdString(edits.newPassword));
  edAdmin_NewPasswordConfirm->setText(QString::fromStdString(edits.newPasswordConfirm));
  btnAdmin_ChangePassword->setEnabled(TPasswordChange::CanSave(edits));
  (outcome.focus == TPasswordFocus::Old ? edAdmin_OldPassword : edAdmin_NewPassword)->setFocus();
}

}  // namespace qgx::controlpanel
