// The login password of the data module.
#include "controlpanel/PasswordHash.h"
#include "controlpanel/QGX_SETUP_Data.h"
#include "foundation/base/Exception.h"
#include "foundation/log/LogFunc.h"
#include "foundation/settings/QGX_Common.h"
#include "platform/Text.h"

namespace qgx::controlpanel {

bool TdmQGX_SETUP::Admin_VerifyPassword(const std::string& APassword) {
  const std::string stored = FConfigXI.ReadString("Admin", "Password", "");
  const bool ok = PasswordMatches(APassword, stored);
  LogRec(ok ? "登入密碼驗證正確." : "登入密碼驗證失敗.");
  if (ok && FConfigRead && !IsPasswordHash(stored)) {
    // A password still kept in the clear is kept hashed from now on (not
    // while the settings file could not be read: that would overwrite it).
    try {
      FConfigXI.WriteString("Admin", "Password", HashPassword(APassword));
      SaveConfigFile(FConfigXI);
      LoadConfigFile(FConfigXI);
    } catch (const std::exception& e) {
      LogException(e, "變更登入密碼失敗.");
    }
  }
  return ok;
}

void TdmQGX_SETUP::Admin_ChangePassword(const std::string& AOldPassword, const std::string& ANewPassword) {
  try {
    LogRec("變更登入密碼執行中...");
    RequireConfigRead();
    // The stored password has no blanks around it, and the old one is
    // compared as typed (only letter case does not count).
    if (AOldPassword != platform::Trim(AOldPassword) ||
        !PasswordMatches(AOldPassword, FConfigXI.ReadString("Admin", "Password", "")))
      throw Exception("原密碼驗證失敗。");
    FConfigXI.WriteString("Admin", "Password", HashPassword(ANewPassword));
    SaveConfigFile(FConfigXI);
    LoadConfigFile(FConfigXI);
    LogRec("變更登入密碼完成.");
  } catch (const std::exception& e) {
    LogException(e, "變更登入密碼失敗.");
    try {
      LoadConfig();  // drops a new value that could not be saved
    } catch (const std::exception&) {
    }
    throw;
  }
}

bool TdmQGX_SETUP::Admin_IsDefaultPassword() {
  return PasswordMatches(kDefaultPassword, FConfigXI.ReadString("Admin", "Password", ""));
}

std::string TdmQGX_SETUP::Admin_PasswordProblem() {
  if (!platform::Trim(FConfigXI.ReadString("Admin", "Password", "")).empty()) return {};
  return FConfigFailure.empty() ? std::string("設定檔案中沒有登入密碼.") : FConfigFailure;
}

}  // namespace qgx::controlpanel
