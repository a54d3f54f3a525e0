// ServiceUtility: the control panel's handle on one registered service
// (install, uninstall, start, stop, and the state with a short cache), over
// platform/ServiceManager. Start and Stop wait for the wanted state the way
// the Windows service manager's callers do, pausing through the clock seam
// so that tests run the waits in simulated time.
//
// One object serves one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/ServiceManager.h"

namespace qgx::controlpanel {

enum TSrvStatus {
  ssNotExists,
  ssStopped,
  ssStartPending,
  ssStopPending,
  ssRunning,
  ssContinuePending,
  ssPausePending,
  ssPaused,
};

// Raised when the service manager cannot be used at all.
inline constexpr const char* kCanNotOpenServiceControlManager = "Can not open Service Control Manager";

class TServiceUtility {
 public:
  // Works through manager (an absent one raises
  // kCanNotOpenServiceControlManager) and reads the state.
  TServiceUtility(std::string aServiceName, std::unique_ptr<platform::ServiceManager> manager, platform::Clock& clock);
  TServiceUtility(const TServiceUtility&) = delete;
  TServiceUtility& operator=(const TServiceUtility&) = delete;

  // The cached state, read again when more than 1000 ms have passed.
  TSrvStatus Status();
  bool Installed() { return Status() != ssNotExists; }
  bool Active() { return Status() == ssRunning; }
  void SetActive(bool value) { value ? Start() : Stop(); }
  const std::string& ServiceName() const { return FServiceName; }

  // Reads the state now; a failure leaves ssNotExists.
  void ResetStatus();
  // True when installed afterwards. A file name without a folder is taken
  // from the program folder; a missing file raises "File not exists.".
  bool Install(const std::string& DisplayName, const std::string& FileName, bool AutoStart);
  // False while running; true when the registration is gone afterwards.
  bool Uninstall();
  // The result is Active (Start) or not Active (Stop) afterwards.
  bool Start();
  bool Stop();

  // How long a start or stop may take before the wait gives up; the back
  // ends report no progress of their own, so the wait hint is fixed.
  static constexpr std::uint32_t kWaitHintMs = 10000;

 private:
  bool QueryStatus(TSrvStatus& status);
  void WaitForState(TSrvStatus wanted);

  std::unique_ptr<platform::ServiceManager> FHSCMan;
  std::string FServiceName;
  TSrvStatus FStatus = ssNotExists;
  std::uint32_t FLastResetStatusTick = 0;
  platform::Clock& FClock;
};

// Maps the platform's state onto TSrvStatus.
TSrvStatus ToSrvStatus(platform::ServiceState state);

}  // namespace qgx::controlpanel
