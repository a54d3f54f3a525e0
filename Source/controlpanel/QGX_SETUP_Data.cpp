#include "controlpanel/QGX_SETUP_Data.h"

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "foundation/base/Exception.h"
#include "foundation/base/FileExt.h"
#include "foundation/log/LogFunc.h"
#include "foundation/settings/QGX_Common.h"
#include "platform/NamedMutex.h"

namespace qgx::controlpanel {

TdmQGX_SETUP::TdmQGX_SETUP(platform::Clock& clock, ServiceManagerOpener openServiceManager)
    : FClock(clock), FOpenServiceManager(std::move(openServiceManager)) {
  if (!FOpenServiceManager) FOpenServiceManager = [] { return platform::ServiceManager::Open(); };
  ForceDirs(GetAppDir() + "Data/", false, kPrivateDirMode);
  ForceDirs(GetAppDir() + "Log/", false, kPrivateDirMode);
  FSys_AddressDB_Version.clear();
  FSys_LastUpdateTime.clear();
  // A failure here must not lock the administrator out: the restore, the
  // address update and the start and stop words are what repairs it. It is
  // logged and kept for the caller to report.
  auto step = [this](const std::function<void()>& run) {
    try {
      run();
    } catch (const std::exception& e) {
      LogException(e, "檢查系統失敗.");
      FStartupFailure += (FStartupFailure.empty() ? "" : "\n") + std::string(e.what());
    }
  };
  step([this] {
    try {
      FStartupNotice = RecoverCutShortRestore();
    } catch (const std::exception& e) {
      LogException(e, "完成或復原上次沒有完成的還原作業失敗.");
      throw Exception(std::string("上次的還原作業沒有完成，也無法完成或復原：") + e.what() +
                      " 原先的檔案保留在 Data/.restore_undo/。");
    }
  });
  step([this] { LoadConfig(); });
  step([this] { PrepareMainDatabase(); });
  step([this] { CheckAddressDatabase(); });
}

TdmQGX_SETUP::~TdmQGX_SETUP() {
  conAddressSqlite.Close();
  conQgxSqlite.Close();
  conSqliteTest.Close();
}

std::string TdmQGX_SETUP::ProductionDatabaseFile() { return GetAppDir() + "Data/qgx.sqlite"; }
std::string TdmQGX_SETUP::SandboxDatabaseFile() { return GetAppDir() + "Data/qgx_sandbox.sqlite"; }
std::string TdmQGX_SETUP::AddressDatabaseFile() { return GetAppDir() + "Data/address.sqlite"; }
std::string TdmQGX_SETUP::ServiceProgramFile() { return GetAppDir() + "QGX_SERVICE"; }

std::string TdmQGX_SETUP::MainDatabaseFile() {
  return Admin_IsSandBoxMode() ? SandboxDatabaseFile() : ProductionDatabaseFile();
}

namespace {

// The folder the settings file's lock is made in (or Data/, which holds it,
// while it is not there yet) when this process cannot write it; else "".
std::string UnwritableLockFolder() {
  std::error_code ec;
  const std::filesystem::path locks = platform::NamedMutex::LockFolder();
  const std::filesystem::path folder = std::filesystem::is_directory(locks, ec) ? locks : locks.parent_path();
  const bool writable = std::filesystem::is_directory(folder, ec) && ::access(folder.c_str(), W_OK | X_OK) == 0;
  return writable ? std::string() : folder.string();
}

}  // namespace

void TdmQGX_SETUP::LoadConfig() {
  try {
    LoadConfigFile(FConfigXI);
    FConfigRead = true;
    FConfigFailure.clear();
  } catch (const std::exception& e) {
    // The shipped defaults, so that the restore can repair; when they cannot
    // be read either the document is empty and no password logs in.
    FConfigRead = false;
    FConfigFailure = e.what();
    const bool named = FConfigFailure.rfind("資料夾 ", 0) == 0;  // a folder it cannot enter
    if (const std::string folder = UnwritableLockFolder(); !named && !folder.empty())
      FConfigFailure = "資料夾 \"" + folder + "\" 無法寫入，無法讀取設定檔案.";
    LoadConfigDefaults(FConfigXI);
    throw Exception(FConfigFailure);
  }
}

void TdmQGX_SETUP::RequireConfigRead() const {
  if (!FConfigRead) throw Exception("設定檔案無法讀取，不能儲存設定：" + FConfigFailure);
}

bool TdmQGX_SETUP::Admin_IsSandBoxMode() { return FConfigXI.ReadBool("Admin", "IsSandBoxMode", false); }

}  // namespace qgx::controlpanel
