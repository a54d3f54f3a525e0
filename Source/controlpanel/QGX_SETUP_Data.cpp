#include "controlpanel/QGX_SETUP_Data.h"

#include "foundation/FileExt.h"
#include "foundation/QGX_Common.h"

namespace qgx::controlpanel {

TdmQGX_SETUP::TdmQGX_SETUP(platform::Clock& clock, ServiceManagerOpener openServiceManager)
    : FClock(clock), FOpenServiceManager(std::move(openServiceManager)) {
  if (!FOpenServiceManager) FOpenServiceManager = [] { return platform::ServiceManager::Open(); };
  ForceDirs(GetAppDir() + "Data/", false);
  ForceDirs(GetAppDir() + "Log/", false);
  FSys_AddressDB_Version.clear();
  FSys_LastUpdateTime.clear();
  LoadConfigFile(FConfigXI);
  PrepareMainDatabase();
  CheckAddressDatabase();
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

void TdmQGX_SETUP::LoadConfig() { LoadConfigFile(FConfigXI); }

bool TdmQGX_SETUP::Admin_IsSandBoxMode() { return FConfigXI.ReadBool("Admin", "IsSandBoxMode", false); }

}  // namespace qgx::controlpanel
