#include "controlpanel/QGX_SETUP_Data.h"

#include <functional>

#include "foundation/FileExt.h"
#include "foundation/LogFunc.h"
#include "foundation/QGX_Common.h"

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

void TdmQGX_SETUP::LoadConfig() {
  try {
    LoadConfigFile(FConfigXI);
    FConfigRead = true;
  } catch (const std::exception&) {
    // Never an empty document (no password at all): the shipped defaults.
    LoadConfigDefaults(FConfigXI);
    FConfigRead = false;
    throw;
  }
}

bool TdmQGX_SETUP::Admin_IsSandBoxMode() { return FConfigXI.ReadBool("Admin", "IsSandBoxMode", false); }

}  // namespace qgx::controlpanel
