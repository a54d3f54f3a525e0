// The login dialog driven with QTest: typing, the default button, and the
// end after five wrong passwords.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "PanelFixture.h"
#include "controlpanel/forms/QGX_SETUP_Login.h"

namespace qgx::controlpanel::test {
namespace {

using namespace std::chrono_literals;

// Members are initialised in declaration order: dm_ first, then session_, which takes *dm_, then
// dialog_, which takes session_. Reordering them would hand a member that is not yet constructed
// to the next one.
class LoginDialogTest : public PanelFixture {
 protected:
  std::unique_ptr<TdmQGX_SETUP> dm_ = MakeDm();
  TLoginSession session_{*dm_, dialogs_};
  TfrmQGX_SETUP_Login dialog_{session_};
};

TEST_F(LoginDialogTest, ShowsItsCaptionsAndMasksThePassword) {
  dialog_.show();
  EXPECT_EQ(dialog_.windowTitle().toStdString(), "登入 QGX 管理介面");
  std::vector<std::string> labels;
  for (auto* label : dialog_.findChildren<QLabel*>()) labels.push_back(label->text().toStdString());
  for (const char* text : {"登入密碼", "Quoba Gateway System", "密碼大小寫不限"})
    EXPECT_NE(std::find(labels.begin(), labels.end(), text), labels.end()) << text;
  EXPECT_EQ(dialog_.edPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(dialog_.btnVerifyPassword->text().toStdString(), "驗證密碼");
  EXPECT_TRUE(dialog_.btnVerifyPassword->isDefault());
  EXPECT_EQ(dialog_.btnClose->text().toStdString(), "離開");
}

TEST_F(LoginDialogTest, EnterWithTheDefaultPasswordInCapitalsAccepts) {
  dialog_.show();
  // The blanks and capitals show that the dialog trims the text (the field then reads "VXQ") and
  // that it accepts the lowercase stored default. A successful login shows no message at all.
  QTest::keyClicks(dialog_.edPassword, " VXQ ");
  QTest::keyClick(dialog_.edPassword, Qt::Key_Return);
  EXPECT_EQ(dialog_.result(), QDialog::Accepted);
  EXPECT_EQ(dialog_.edPassword->text().toStdString(), "VXQ");
  EXPECT_TRUE(dialogs_.shown.empty());
}

// Each wrong try keeps the dialog open and enabled and selects the text for retyping. The fifth
// closes it as Rejected with the forced-logout message. The manual clock records one 3000 ms pause
// per wrong password, five in all, the last one included.
TEST_F(LoginDialogTest, WrongPasswordSelectsTheTextAndTheFifthClosesTheDialog) {
  dialog_.show();
  for (int i = 1; i <= 5; ++i) {
    dialog_.edPassword->clear();
    QTest::keyClicks(dialog_.edPassword, "nope");
    QTest::mouseClick(dialog_.btnVerifyPassword, Qt::LeftButton);
    if (i < 5) {
      EXPECT_TRUE(dialog_.isVisible()) << i;
      EXPECT_EQ(dialog_.edPassword->selectedText().toStdString(), "nope");
      EXPECT_TRUE(dialog_.isEnabled());
    }
  }
  EXPECT_FALSE(dialog_.isVisible());
  EXPECT_EQ(dialog_.result(), QDialog::Rejected);
  EXPECT_EQ(dialogs_.Last(), "多次密碼驗證失敗，系統強制登出。");
  EXPECT_EQ(clock_.Sleeps(), std::vector<std::chrono::milliseconds>(5, 3000ms));
}

TEST_F(LoginDialogTest, WrongPasswordEnablesTheDialogBeforeItsMessage) {
  dialog_.show();
  std::vector<bool> enabled;
  // Records whether the dialog is enabled at the moment the error message appears, to pin down
  // that re-enabling happens before the message is shown.
  dialogs_.onShown = [&](const Shown&) { enabled.push_back(dialog_.isEnabled()); };
  QTest::keyClicks(dialog_.edPassword, "nope");
  QTest::mouseClick(dialog_.btnVerifyPassword, Qt::LeftButton);
  EXPECT_EQ(dialogs_.Texts("error"), std::vector<std::string>{"登入密碼驗證失敗，請重新輸入密碼再次驗證。"});
  EXPECT_EQ(enabled, std::vector<bool>{true});
}

TEST_F(LoginDialogTest, CloseButtonRejects) {
  dialog_.show();
  QTest::mouseClick(dialog_.btnClose, Qt::LeftButton);
  EXPECT_EQ(dialog_.result(), QDialog::Rejected);
}

// Neither a settings file nor the shipped defaults: no password is stored.
class LoginDialogWithoutPasswordTest : public PanelFixture {};

TEST_F(LoginDialogWithoutPasswordTest, ReturnOnTheEmptyLoginSaysWhyAndLetsNoOneIn) {
  // With the shipped defaults removed before MakeDm, there is no settings file to fall back on and
  // so no stored password.
  std::filesystem::remove(Dir() + "Data/QGX_Config_Default.xi");
  auto dm = MakeDm();
  RecordingDialogs& dialogs = dialogs_;
  TLoginSession session(*dm, dialogs);
  TfrmQGX_SETUP_Login dialog(session);
  dialog.show();
  // Return on the empty field must neither accept nor close the dialog; instead it shows one error
  // that names the missing password as the cause.
  QTest::keyClick(dialog.edPassword, Qt::Key_Return);
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialogs.Texts("error"), std::vector<std::string>{"無法驗證登入密碼，原因：\n\n設定檔案中沒有登入密碼."});
}

}  // namespace
}  // namespace qgx::controlpanel::test
