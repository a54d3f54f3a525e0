// The login rules and the password page's rules, without a window.
#include <gtest/gtest.h>

#include <filesystem>

#include "PanelFixture.h"
#include "controlpanel/LoginSession.h"
#include "controlpanel/PasswordChange.h"
#include "controlpanel/PasswordHash.h"
#include "support/FileText.h"

namespace qgx::controlpanel::test {
namespace {

using namespace std::chrono_literals;

// Shown after every wrong try except the one that ends the login.
constexpr const char* kRetry = "登入密碼驗證失敗，請重新輸入密碼再次驗證。";
// Replaces the retry message on the fifth wrong try.
constexpr const char* kForced = "多次密碼驗證失敗，系統強制登出。";

class LoginTest : public PanelFixture {};

// The welcome is shown once, as an information dialog, only because the stored password is still
// the default. A correct try makes the clock sleep not at all.
TEST_F(LoginTest, DefaultPasswordWithBlanksAndCapitalsLogsIn) {
  auto dm = MakeDm();
  TLoginSession session(*dm, dialogs_);
  session.ShowWelcome();
  ASSERT_EQ(dialogs_.Texts("information").size(), 1u);
  EXPECT_EQ(dialogs_.Last(),
            "歡迎您使用 Quoba Gateway System！\n\n請您以下方的預設密碼登入 QGX 控制台。\n\n預設密碼： \"vxq\"\n\n"
            "注意！請您於登入完成後，執行「變更密碼」功能變更控制台的登入密碼，以維護系統資訊安全，謝謝。");
  // Verify trims the string in place and compares it without regard to letter case, so " VXQ " is
  // accepted and the edit gets back "VXQ".
  std::string typed = " VXQ ";
  EXPECT_EQ(session.Verify(typed), TLoginStep::Accepted);
  EXPECT_EQ(typed, "VXQ") << "the edit gets the trimmed text back";
  EXPECT_TRUE(clock_.Sleeps().empty());
}

// Each wrong try pauses 3000 ms on the clock before its message. After four wrong tries a right
// one still logs in; a fifth wrong try ends with ForcedLogout.
TEST_F(LoginTest, WrongTriesPauseBeforeEachMessageAndTheFifthEndsTheLogin) {
  struct Case {
    int wrong;
    bool thenRight;
    TLoginStep last;
  };
  for (const Case c : {Case{4, true, TLoginStep::Accepted}, Case{5, false, TLoginStep::ForcedLogout}}) {
    // Each case gets its own clock, dialogs and module, so the counts of wrong tries, sleeps and
    // messages start from zero. The module is built straight on the case's clock.
    qgx::test::ManualClock clock;
    RecordingDialogs dialogs;
    TdmQGX_SETUP dm(clock);
    TLoginSession session(dm, dialogs);
    TLoginStep step = TLoginStep::TryAgain;
    for (int i = 0; i < c.wrong; ++i) {
      std::string typed = "wrong" + std::to_string(i);
      step = session.Verify(typed);
    }
    if (c.thenRight) {
      std::string typed = "vXq";
      step = session.Verify(typed);
    }
    EXPECT_EQ(step, c.last);
    // For example, with wrong = 5 the clock holds five sleeps of 3000 ms, and the fifth error text
    // is the forced-logout message.
    EXPECT_EQ(clock.Sleeps(), std::vector<std::chrono::milliseconds>(c.wrong, 3000ms));
    std::vector<std::string> errors(c.wrong, kRetry);
    if (!c.thenRight) errors.back() = kForced;
    EXPECT_EQ(dialogs.Texts("error"), errors);
  }
}

// A plain "VxQ" in the settings matches the default in any letter case. After the first module is
// gone, the stored value is a hash that still counts as the default.
TEST_F(LoginTest, PlainPasswordIsStoredHashedAfterTheFirstLoginAndStillCountsAsDefault) {
  SetAdmin({{"Password", "VxQ"}});
  {
    auto dm = MakeDm();
    EXPECT_TRUE(dm->Admin_IsDefaultPassword()) << "the default in another letter case";
    EXPECT_TRUE(dm->Admin_VerifyPassword("vxq"));
  }
  // Read after the first module's scope has ended, so whatever it wrote back is on disk.
  const std::string stored = StoredPassword();
  EXPECT_TRUE(IsPasswordHash(stored)) << stored;
  auto dm = MakeDm();
  EXPECT_TRUE(dm->Admin_IsDefaultPassword()) << "the welcome hint stays while the password is the default";
  // The leading blank is trimmed before the hash is compared.
  EXPECT_TRUE(dm->Admin_VerifyPassword(" VXQ"));
  EXPECT_FALSE(dm->Admin_VerifyPassword("vxqq"));
  // Making a second module and verifying again leave the already hashed value untouched.
  EXPECT_EQ(StoredPassword(), stored) << "a hashed password is not stored again";
}

TEST_F(LoginTest, WithoutAStoredPasswordNoTypedOneLogsInAndTheLoginSaysWhy) {
  // The settings' lock folder cannot be made (here: a file stands where its
  // parent should be), so neither the settings nor the defaults are read.
  MakeDm();
  // A plain file named "plain" makes any lock folder below it impossible to create.
  qgx::test::WriteFile(Dir() + "Data/plain", "");
  struct Case {
    std::string name;
    std::optional<std::string> lockDir;
    std::string reason;
    bool removeFiles;
  };
  // The first case points QGX_LOCK_DIR under that file. The second leaves the variable unset and
  // deletes both settings files, so no password can be found anywhere.
  const Case cases[] = {
      {"no settings read", Dir() + "Data/plain/locks", "資料夾 \"" + Dir() + "Data/plain\" 無法寫入，無法讀取設定檔案.",
       false},
      {"no password in any file", std::nullopt, "設定檔案中沒有登入密碼.", true},
  };
  for (const Case& c : cases) {
    // Only the second and last case removes the files, so the first case still has them.
    if (c.removeFiles)
      for (const char* file : {"Data/QGX_Config.xi", "Data/QGX_Config_Default.xi"})
        std::filesystem::remove(Dir() + file);
    // Sets the variable, or clears it for nullopt, for this iteration only.
    const qgx::test::ScopedEnv locks("QGX_LOCK_DIR", c.lockDir);
    qgx::test::ManualClock clock;
    RecordingDialogs dialogs;
    TdmQGX_SETUP dm(clock);
    TLoginSession session(dm, dialogs);
    session.ShowWelcome();
    // None of the empty, blank or default passwords gets in. Each try yields TryAgain and the
    // error with the case's reason, three errors in all, and no pause. The 3000 ms wait therefore
    // follows only a password that could be checked.
    for (const char* password : {"", " ", "vxq"}) {
      std::string typed = password;
      EXPECT_EQ(session.Verify(typed), TLoginStep::TryAgain) << c.name << ": [" << password << "]";
      EXPECT_FALSE(dm.Admin_VerifyPassword(password)) << c.name << ": [" << password << "]";
    }
    EXPECT_EQ(dialogs.Texts("error"), std::vector<std::string>(3, "無法驗證登入密碼，原因：\n\n" + c.reason)) << c.name;
    EXPECT_TRUE(dialogs.Texts("information").empty()) << c.name << ": no welcome to a default password";
    EXPECT_TRUE(clock.Sleeps().empty()) << c.name;
  }
}

// Runs the password page's checks through TPasswordChange without any window.
class PasswordChangeTest : public PanelFixture {};

// Each case shows exactly one dialog, moves the focus, and leaves the edits as listed in after. A
// blank new password is empty, and a confirm differing only in case ("new1 " against "New1") is a
// mismatch; both clear the new fields. A wrong old password keeps them, trimmed.
TEST_F(PasswordChangeTest, EachRuleGivesItsMessageAndLeavesThePasswordAlone) {
  struct Case {
    TPasswordEdits edits;
    std::string kind, message;
    TPasswordFocus focus;
    TPasswordEdits after;
  };
  // clang-format off
  const Case cases[] = {
      {{"", "new1", "new1"}, "warning", "您必須輸入[原密碼]。", TPasswordFocus::Old, {"", "new1", "new1"}},
      {{"vxq", "  ", ""}, "warning", "您必須指定[新密碼]。", TPasswordFocus::New, {"vxq", "", ""}},
      {{"vxq", "new1 ", "New1"}, "warning", "您所輸入的[新密碼]與[新密碼確認]不相同，請您再次輸入。",
       TPasswordFocus::New, {"vxq", "", ""}},
      {{"nope", "new1", " new1 "}, "error", "儲存密碼失敗，原因：\n\n原密碼驗證失敗。", TPasswordFocus::Old,
       {"nope", "new1", "new1"}},
      // The old password is compared as typed: only letter case does not count.
      {{" vxq", "new1", "new1"}, "error", "儲存密碼失敗，原因：\n\n原密碼驗證失敗。", TPasswordFocus::Old,
       {" vxq", "new1", "new1"}},
  };
  // clang-format on
  auto dm = MakeDm();
  for (const Case& c : cases) {
    // Cleared so that each case sees only its own dialog.
    dialogs_.shown.clear();
    TPasswordEdits edits = c.edits;
    const TPasswordOutcome outcome = TPasswordChange(*dm, dialogs_).Submit(edits);
    EXPECT_FALSE(outcome.changed) << c.message;
    EXPECT_EQ(outcome.focus, c.focus) << c.message;
    EXPECT_EQ(dialogs_.shown, (std::vector<Shown>{{c.kind, c.message}}));
    EXPECT_EQ(edits.oldPassword, c.after.oldPassword);
    EXPECT_EQ(edits.newPassword, c.after.newPassword) << c.message;
    EXPECT_EQ(edits.newPasswordConfirm, c.after.newPasswordConfirm) << c.message;
  }
  // None of the refused submits rewrote the stored value, which is still the plain default.
  EXPECT_EQ(StoredPassword(), "vxq");
  EXPECT_TRUE(dm->Admin_IsDefaultPassword());
}

TEST_F(PasswordChangeTest, NewPasswordInMixedCaseIsStoredHashedAndAcceptedInAnyCase) {
  auto dm = MakeDm();
  // CanSave is false while the new password is empty.
  EXPECT_FALSE(TPasswordChange::CanSave({"vxq", "", ""}));
  // The old password is taken in another case, and the trailing blank on the new one is trimmed,
  // so it matches its confirmation.
  TPasswordEdits edits{"VXQ", "NeuesWort ", "NeuesWort"};
  EXPECT_TRUE(TPasswordChange::CanSave(edits));
  EXPECT_TRUE(TPasswordChange(*dm, dialogs_).Submit(edits).changed);
  EXPECT_EQ(dialogs_.shown, (std::vector<Shown>{{"information", "密碼變更完成，請您下次登入時使用新的密碼登入。"}}));
  // A successful change clears all three edits.
  EXPECT_TRUE(edits.oldPassword.empty() && edits.newPassword.empty() && edits.newPasswordConfirm.empty());
  const std::string stored = StoredPassword();
  EXPECT_TRUE(IsPasswordHash(stored)) << stored;
  // The stored hash matches the lower-case form, which is why a later login is accepted in any
  // letter case.
  EXPECT_TRUE(PasswordMatches("neueswort", stored));

  auto next = MakeDm();
  // With the default gone, the welcome dialog shows nothing.
  EXPECT_FALSE(next->Admin_IsDefaultPassword());
  EXPECT_TRUE(next->Admin_VerifyPassword("NEUESWORT"));
  EXPECT_FALSE(next->Admin_VerifyPassword("vxq"));
  RecordingDialogs dialogs;
  TLoginSession(*next, dialogs).ShowWelcome();
  EXPECT_TRUE(dialogs.shown.empty());
}

}  // namespace
}  // namespace qgx::controlpanel::test
