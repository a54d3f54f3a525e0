/*
 * Submit checks the three edits in order: old password present, new password present, confirmation
 * equal. It stops at the first failure with a warning and the edit to focus, and only then asks
 * the data module to change the password.
 */
#include "controlpanel/PasswordChange.h"

#include "foundation/log/LogFunc.h"
#include "platform/Text.h"

namespace qgx::controlpanel {

TPasswordOutcome TPasswordChange::Submit(TPasswordEdits& edits) {
  // Only the two new edits are trimmed here; the old password goes on as typed.
  edits.newPassword = platform::Trim(edits.newPassword);
  edits.newPasswordConfirm = platform::Trim(edits.newPasswordConfirm);
  if (edits.oldPassword.empty()) {
    FDialogs.Warning("您必須輸入[原密碼]。");
    return {false, TPasswordFocus::Old};
  }
  if (edits.newPassword.empty()) {
    FDialogs.Warning("您必須指定[新密碼]。");
    return {false, TPasswordFocus::New};
  }
  if (edits.newPasswordConfirm != edits.newPassword) {
    FDialogs.Warning("您所輸入的[新密碼]與[新密碼確認]不相同，請您再次輸入。");
    edits.newPassword.clear();
    edits.newPasswordConfirm.clear();
    return {false, TPasswordFocus::New};
  }
  LogRec("[使用者操作] 變更密碼 : 儲存密碼");
  try {
    FDm.Admin_ChangePassword(edits.oldPassword, edits.newPassword);
  } catch (const std::exception& e) {
    FDialogs.Error(std::string("儲存密碼失敗，原因：\n\n") + e.what());
    return {false, TPasswordFocus::Old};
  }
  FDialogs.Information("密碼變更完成，請您下次登入時使用新的密碼登入。");
  edits = {};
  return {true, TPasswordFocus::Old};
}

}  // namespace qgx::controlpanel
