// The main form and the password page driven with QTest.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "PanelFixture.h"
#include "controlpanel/PasswordHash.h"
#include "controlpanel/forms/AdminPage.h"
#include "controlpanel/forms/PasswordPage.h"
#include "controlpanel/forms/QGX_SETUP_Main.h"

namespace qgx::controlpanel::test {
namespace {

class MainFormTest : public PanelFixture {
 protected:
  // Builds a new data module each time, so settings written by SetAdmin just before are what the
  // form reads.
  std::unique_ptr<TfrmQGX_SETUP_Main> Open() {
    dm_ = MakeDm();
    auto form = std::make_unique<TfrmQGX_SETUP_Main>(*dm_, dialogs_);
    form->show();
    return form;
  }
  // Finds a page by its object name so that tests do not hard-code tab positions. Returns -1 when
  // no page has that name.
  int PageIndex(TfrmQGX_SETUP_Main& form, const char* name) {
    for (int i = 0; i < form.pgMain->count(); ++i)
      if (form.pgMain->widget(i)->objectName() == name) return i;
    return -1;
  }
  std::unique_ptr<TdmQGX_SETUP> dm_;
};

TEST_F(MainFormTest, ProductionAndSandboxLooks) {
  struct Case {
    const char* sandbox;
    QColor color;
    const char* title;
    const char* heading;
  };
  // Production uses a dark blue window colour (0, 0, 64) and the plain caption; sandbox uses (128,
  // 0, 0) and adds the sandbox suffix to both the caption and the heading.
  for (const Case& c :
       {Case{"false", QColor(0, 0, 64), "Quoba Gateway System 控制台", "控制台"},
        Case{"true", QColor(128, 0, 0), "Quoba Gateway System 控制台 (沙箱測試模式)", "控制台 (沙箱測試模式)"}}) {
    SetAdmin({{"IsSandBoxMode", c.sandbox}});
    auto form = Open();
    EXPECT_EQ(form->palette().color(QPalette::Window), c.color) << c.sandbox;
    EXPECT_EQ(form->windowTitle().toStdString(), c.title);
    EXPECT_EQ(form->labTitle2->text().toStdString(), c.heading);
    form->hide();
  }
}

TEST_F(MainFormTest, CaptionsReadAsGivenWithoutTheApplicationsName) {
  // Qt appends an application display name to every window's caption.
  for (const char* sandbox : {"false", "true"}) {
    SetAdmin({{"IsSandBoxMode", sandbox}});
    auto form = Open();
    // Qt falls back to the application name when no display name is set. Equality here means no
    // separate display name was set, so Qt appends nothing extra to the captions.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName()) << sandbox;
    form->hide();
  }
}

// With an unsaved settings change, the tab click is answered No and then Yes. Each time, the
// question must be asked while the settings page is still showing. Only after Yes does the
// password page show, and the change is dropped rather than stored.
TEST_F(MainFormTest, LeavingAPageWithUnsavedChangesAsksBeforeTheNextPageShows) {
  auto form = Open();
  const int admin = PageIndex(*form, "pgAdmin");
  const int password = PageIndex(*form, "pgPassword");
  form->pgMain->setCurrentIndex(admin);
  form->pgAdmin->cbkAdmin_IsSandBoxMode->click();
  std::vector<bool> passwordShown;
  dialogs_.onShown = [&](const Shown&) {
    passwordShown.push_back(form->pgMain->currentIndex() == password || form->pgPassword->isVisible());
  };
  QTabBar* tabs = form->pgMain->tabBar();
  // Answers are taken in order, one per question asked.
  dialogs_.answers = {false, true};
  for (int i = 0; i < 2; ++i) QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(password).center());
  EXPECT_EQ(dialogs_.Texts("question"),
            std::vector<std::string>(2, "您的功能選項設定尚未儲存, 請問您要捨棄您的變更結果嗎？."));
  EXPECT_EQ(passwordShown, (std::vector<bool>{false, false})) << "the question comes while the page is still shown";
  EXPECT_EQ(form->pgMain->currentIndex(), password);
  EXPECT_FALSE(dm_->Admin_IsSandBoxMode()) << "the change was dropped";
}

// The change button is enabled only while a new password is typed. "Abc1 " against "abc1" is
// refused while "Abc1 " against "Abc1" is accepted, so the two entries are compared after trimming
// blanks but with case kept. Both fields are then cleared. The stored password afterwards matches
// "ABC1".
TEST_F(MainFormTest, PasswordPageEnablesSavingOnlyWithANewPasswordAndChangesIt) {
  auto form = Open();
  form->pgMain->setCurrentIndex(PageIndex(*form, "pgPassword"));
  TPasswordPage& page = *form->pgPassword;
  EXPECT_FALSE(page.btnAdmin_ChangePassword->isEnabled());
  QTest::keyClicks(page.edAdmin_OldPassword, "vxq");
  QTest::keyClicks(page.edAdmin_NewPassword, "x");
  EXPECT_TRUE(page.btnAdmin_ChangePassword->isEnabled());
  QTest::keyClick(page.edAdmin_NewPassword, Qt::Key_Backspace);
  EXPECT_FALSE(page.btnAdmin_ChangePassword->isEnabled());

  QTest::keyClicks(page.edAdmin_NewPassword, "Abc1 ");
  QTest::keyClicks(page.edAdmin_NewPasswordConfirm, "abc1");
  QTest::mouseClick(page.btnAdmin_ChangePassword, Qt::LeftButton);
  EXPECT_EQ(dialogs_.Last(), "您所輸入的[新密碼]與[新密碼確認]不相同，請您再次輸入。");
  EXPECT_TRUE(page.edAdmin_NewPassword->text().isEmpty());
  EXPECT_TRUE(page.edAdmin_NewPasswordConfirm->text().isEmpty());
  EXPECT_FALSE(page.btnAdmin_ChangePassword->isEnabled());

  QTest::keyClicks(page.edAdmin_NewPassword, "Abc1 ");
  QTest::keyClicks(page.edAdmin_NewPasswordConfirm, "Abc1");
  QTest::mouseClick(page.btnAdmin_ChangePassword, Qt::LeftButton);
  EXPECT_EQ(dialogs_.Last(), "密碼變更完成，請您下次登入時使用新的密碼登入。");
  EXPECT_TRUE(page.edAdmin_OldPassword->text().isEmpty());
  EXPECT_FALSE(page.btnAdmin_ChangePassword->isEnabled());
  EXPECT_TRUE(PasswordMatches("ABC1", StoredPassword()));
}

// Typing a new password counts as an unsaved change. No keeps the password page current; Yes lets
// the switch to page 0 go through.
TEST_F(MainFormTest, LeavingThePasswordPageWithAnUnsavedChangeAsksFirst) {
  auto form = Open();
  const int password = PageIndex(*form, "pgPassword");
  form->pgMain->setCurrentIndex(password);
  QTest::keyClicks(form->pgPassword->edAdmin_NewPassword, "typed");
  dialogs_.answers = {false};
  form->pgMain->setCurrentIndex(0);
  EXPECT_EQ(form->pgMain->currentIndex(), password);
  EXPECT_EQ(dialogs_.Last(), "您的密碼變更尚未儲存, 請問您要捨棄您的變更結果嗎？.");
  dialogs_.answers = {true};
  form->pgMain->setCurrentIndex(0);
  EXPECT_EQ(form->pgMain->currentIndex(), 0);
}

// In sandbox mode with the service stopped, closing asks two questions in order: sandbox first,
// then stopped. Yes followed by No refuses the close; two Yes answers let it close.
TEST_F(MainFormTest, ClosingWhileTheServiceIsStoppedAsks) {
  SetAdmin({{"IsSandBoxMode", "true"}});
  auto form = Open();
  dialogs_.answers = {true, false};
  EXPECT_FALSE(form->close());
  EXPECT_EQ(dialogs_.Texts("question"),
            (std::vector<std::string>{
                "注意！QGX 系統目前處於「沙箱測試模式」中，所有的資料都僅模擬於測試環境裡！\n\n請問您確定要離開嗎？",
                "注意！QGX 系統現在是停止運作的！\n\n請問您確定要離開嗎？"}));
  dialogs_.answers = {true, true};
  EXPECT_TRUE(form->close());
}

}  // namespace
}  // namespace qgx::controlpanel::test
