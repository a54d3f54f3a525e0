/*
 * Carries out the login dialog's rules. ShowWelcome hints the default password. Verify checks each
 * try against the data module and counts failures in FRetryCount across calls, so a later try is
 * judged by the earlier ones.
 */
#include "controlpanel/LoginSession.h"

#include "platform/Text.h"

namespace qgx::controlpanel {

void TLoginSession::ShowWelcome() {
  if (!FDm.Admin_IsDefaultPassword()) return;
  FDialogs.Information(std::string("歡迎您使用 Quoba Gateway System！\n\n") +
                       "請您以下方的預設密碼登入 QGX 控制台。\n\n" + "預設密碼： \"" + kDefaultPassword + "\"\n\n" +
                       "注意！請您於登入完成後，執行「變更密碼」功能變更控制台的登入密碼，以維護系統資訊安全，謝謝。");
}

TLoginStep TLoginSession::Verify(std::string& text) {
  text = platform::Trim(text);
  // Without a stored password nothing can be checked: say why, let no one in.
  if (const std::string problem = FDm.Admin_PasswordProblem(); !problem.empty()) {
    FDialogs.Error("無法驗證登入密碼，原因：\n\n" + problem);
    return TLoginStep::TryAgain;
  }
  // The dialog is disabled and pending events are run before the password is checked, so the
  // screen repaints first. The dialog is enabled again before the result is acted on, so a refused
  // try leaves it usable.
  if (EnableDialog) EnableDialog(false);
  FDialogs.ProcessMessages();
  const bool ok = FDm.Admin_VerifyPassword(text);
  if (EnableDialog) EnableDialog(true);
  if (ok) return TLoginStep::Accepted;
  FDialogs.ProcessMessages();
  // With kMaxTries 5, failures one to four return TryAgain; the fifth makes FRetryCount 5 and
  // forces the logout. Both messages come only after the pause.
  ++FRetryCount;
  FDm.Clock().SleepFor(std::chrono::milliseconds(kFailurePauseMs));
  if (FRetryCount < kMaxTries) {
    FDialogs.Error("登入密碼驗證失敗，請重新輸入密碼再次驗證。");
    return TLoginStep::TryAgain;
  }
  FDialogs.Error("多次密碼驗證失敗，系統強制登出。");
  return TLoginStep::ForcedLogout;
}

}  // namespace qgx::controlpanel
