// QGX_SERVICE: the gateway service program. The service object
// TsvcQGX_SERVICE creates the core module when the service starts and frees
// it when the service stops.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base/FileExt.h"
#include "foundation/log/LogFunc.h"
#include "gateway/core/QGX_SERVICE_Core.h"
#include "gateway/service/ServiceFolders.h"
#include "platform/HeapMemory.h"
#include "platform/NamedMutex.h"
#include "platform/OwnFile.h"
#include "platform/ServiceHost.h"

namespace qgx::gateway {
namespace {

class TsvcQGX_SERVICE {
 public:
  void ServiceStart() {
    try {
      FreeCore();
      core_ = std::make_unique<TdmQGX_SERVICE_Core>();
      dmQGX_SERVICE_Core = core_.get();  // only once the creation has returned
      LogRec("QGX Service Started.");
    } catch (const std::exception& e) {
      LogException(e, "Start QGX Service Fail.");
    }
  }

  void ServiceStop() {
    try {
      FreeCore();
      LogRec("QGX Service Stopped.");
    } catch (const std::exception& e) {
      LogException(e, "Stop QGX Service Fail.");
    }
  }

 private:
  void FreeCore() {
    dmQGX_SERVICE_Core = nullptr;  // the reference is emptied before the object goes
    core_.reset();
  }

  std::unique_ptr<TdmQGX_SERVICE_Core> core_;
};

}  // namespace

}  // namespace qgx::gateway

int main(int argc, char** argv) {
  qgx::platform::BoundFreedMemory();
  qgx::platform::RaiseOpenFileLimit();
  // Before the first log line: Data/, its lock files and Log/ are the
  // service's alone, whatever modes they were left with, so that no other
  // local user can put a link where the service will write.
  if (const std::string why = qgx::gateway::MakePrivateFolders(); !why.empty()) {
    std::fprintf(stderr, "QGX_SERVICE: %s\n", why.c_str());
    return 1;
  }
  const std::vector<std::string> leftovers = qgx::gateway::RemoveCutLeftovers();
  // Nothing in them is opened while one entry is not the service's own:
  // each is named to the administrator, in the service's log too (which
  // writes only into a file of its own).
  if (const auto planted = qgx::gateway::PlantedEntries(); !planted.empty()) {
    qgx::LogStart();
    for (const auto& entry : planted) {
      const std::string text = qgx::gateway::PlantedEntryText(entry);
      qgx::platform::WriteEventLogError(text);
      qgx::LogErr(text);
    }
    return 1;
  }
  qgx::LogStart();
  for (const std::string& path : leftovers) qgx::LogRec("Removed " + path + ", left by a log cut that did not end.");
  qgx::InstallCrashHandler();
  qgx::gateway::TsvcQGX_SERVICE service;
  return qgx::platform::RunServiceHost("svcQGX_SERVICE", "Quoba Gateway System Service",
                                       {[&] { service.ServiceStart(); }, [&] { service.ServiceStop(); }},
                                       std::vector<std::string>(argv + 1, argv + argc));
}
