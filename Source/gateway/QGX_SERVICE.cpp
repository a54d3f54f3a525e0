// QGX_SERVICE: the gateway service program. The service object
// TsvcQGX_SERVICE creates the core module when the service starts and frees
// it when the service stops.
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "foundation/FileExt.h"
#include "foundation/LogFunc.h"
#include "gateway/QGX_SERVICE_Core.h"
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
  qgx::platform::RaiseOpenFileLimit();
  qgx::LogStart();
  qgx::InstallCrashHandler();
  qgx::ForceDirs(qgx::GetAppDir() + "Data", false, qgx::kPrivateDirMode);
  qgx::ForceDirs(qgx::GetAppDir() + "Log", false, qgx::kPrivateDirMode);
  qgx::gateway::TsvcQGX_SERVICE service;
  return qgx::platform::RunServiceHost("svcQGX_SERVICE", "Quoba Gateway System Service",
                                       {[&] { service.ServiceStart(); }, [&] { service.ServiceStop(); }},
                                       std::vector<std::string>(argv + 1, argv + argc));
}
