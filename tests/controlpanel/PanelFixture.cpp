/*
 * Lays out the program folder, builds data modules on the fixture's manual clock, reads and writes
 * the Admin settings, and links and registers a test service program under the fixed service name,
 * waiting until the service manager reports it running.
 */
#include "PanelFixture.h"

#include <filesystem>

#include "foundation/settings/QGX_Common.h"
#include "foundation/settings/XmlIni.h"
#include "platform/ServiceManager.h"
#include "support/ProgramFolder.h"
#include "support/WaitUntil.h"

namespace qgx::controlpanel::test {

namespace fs = std::filesystem;

// The folder is laid out in the constructor body, so the temporary directories and environment
// members already exist.
PanelFixture::PanelFixture() { qgx::test::LayOutProgramFolder(app_.path()); }

std::unique_ptr<TdmQGX_SETUP> PanelFixture::MakeDm() { return std::make_unique<TdmQGX_SETUP>(clock_); }

void PanelFixture::SetAdmin(const std::vector<std::pair<std::string, std::string>>& values) {
  qgx::test::SetAdminSettings(values);
}

std::string PanelFixture::StoredPassword() {
  TXmlIni settings;
  LoadConfigFile(settings);
  return settings.ReadString("Admin", "Password", "");
}

void PanelFixture::LinkServiceProgram(const std::string& program) {
  // std::filesystem::create_symlink throws if QGX_SERVICE already exists, so each test links at
  // most once.
  fs::create_symlink(program, app_.path() / "QGX_SERVICE");
}

bool PanelFixture::StartHangingService(const std::string& program, const std::string& stopMs) {
  LinkServiceProgram(program);
  const qgx::test::ScopedEnv hang("HANG_STOP_MS", stopMs);  // the service takes it at its start
  auto sm = platform::ServiceManager::Open();
  sm->Create({kServiceName, kServiceDisplayName, Dir() + "QGX_SERVICE", true});
  sm->Start(kServiceName);
  return qgx::test::WaitUntil([&] { return sm->QueryState(kServiceName) == platform::ServiceState::Running; });
}

}  // namespace qgx::controlpanel::test
