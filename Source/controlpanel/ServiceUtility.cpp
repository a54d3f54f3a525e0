/*
 * Wraps one named service of the platform's service manager. The constructor refuses a missing
 * manager. Status reads are cached for about a second and refreshed after each change. Install,
 * Uninstall, Start and Stop re-query the state and report success from that state, not from
 * whether the manager's call succeeded. Start and Stop wait for the wanted state only when the
 * manager accepted the request.
 */
#include "controlpanel/ServiceUtility.h"

#include <algorithm>
#include <filesystem>

#include "foundation/base/Exception.h"
#include "platform/AppDir.h"

namespace qgx::controlpanel {

using platform::ServiceState;

// Any state without its own case, NotExists included, becomes ssNotExists.
TSrvStatus ToSrvStatus(ServiceState state) {
  switch (state) {
    case ServiceState::Stopped: return ssStopped;
    case ServiceState::StartPending: return ssStartPending;
    case ServiceState::StopPending: return ssStopPending;
    case ServiceState::Running: return ssRunning;
    case ServiceState::NotExists: break;
  }
  return ssNotExists;
}

TServiceUtility::TServiceUtility(std::string aServiceName, std::unique_ptr<platform::ServiceManager> manager,
                                 platform::Clock& clock)
    : FHSCMan(std::move(manager)), FServiceName(std::move(aServiceName)), FClock(clock) {
  // Callers match this exact text to tell a rights problem from other failures.
  if (!FHSCMan) throw Exception(kCanNotOpenServiceControlManager);
  ResetStatus();
}

TSrvStatus TServiceUtility::Status() {
  // Re-queries when no query has been made yet (tick 0) or the last one is more than 1000 ms old.
  if (FLastResetStatusTick == 0 || FClock.TickCount() - FLastResetStatusTick > 1000) ResetStatus();
  return FStatus;
}

bool TServiceUtility::QueryStatus(TSrvStatus& status) {
  try {
    status = ToSrvStatus(FHSCMan->QueryState(FServiceName));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TServiceUtility::ResetStatus() {
  FStatus = ssNotExists;
  TSrvStatus status;
  // A failed query leaves ssNotExists.
  if (QueryStatus(status)) FStatus = status;
  FLastResetStatusTick = FClock.TickCount();
  // 0 is reserved to mean never queried, so a real clock reading of 0 is stored as 1.
  if (FLastResetStatusTick == 0) FLastResetStatusTick = 1;
}

bool TServiceUtility::Install(const std::string& DisplayName, const std::string& FileName, bool AutoStart) {
  if (Installed()) return true;
  std::string file = FileName;
  // A bare file name is looked up in the program's folder.
  if (std::filesystem::path(file).parent_path().empty()) file = platform::ProgramDir() + file;
  if (!std::filesystem::exists(file)) throw Exception("File not exists.");
  try {
    // A failed registration is not raised: the re-query below decides the result.
    FHSCMan->Create({FServiceName, DisplayName, std::filesystem::absolute(file).string(), AutoStart});
  } catch (const std::exception&) {
    // The result below says whether the registration is there.
  }
  ResetStatus();
  return Installed();
}

bool TServiceUtility::Uninstall() {
  // A running service is never removed; the caller must stop it first.
  if (Active()) return false;
  if (!Installed()) return true;
  try {
    FHSCMan->Remove(FServiceName);
  } catch (const std::exception&) {
  }
  ResetStatus();
  return !Installed();
}

bool TServiceUtility::Start() {
  if (!Installed()) return false;
  if (Active()) return true;
  bool accepted = true;
  try {
    FHSCMan->Start(FServiceName);
  } catch (const std::exception&) {
    accepted = false;
  }
  if (accepted) WaitForState(ssRunning);
  ResetStatus();
  return Active();
}

bool TServiceUtility::Stop() {
  if (!Installed()) return false;
  if (!Active()) return true;
  bool accepted = true;
  try {
    FHSCMan->Stop(FServiceName);
  } catch (const std::exception&) {
    accepted = false;
  }
  if (accepted) WaitForState(ssStopped);
  ResetStatus();
  return !Active();
}

void TServiceUtility::WaitForState(TSrvStatus wanted) {
  TSrvStatus status;
  if (!QueryStatus(status)) return;
  const std::uint32_t start = FClock.TickCount();
  // Polls at a tenth of the wait hint, held between 1 and 10 seconds. The loop ends without
  // raising on a failed query or once the hint has passed, so callers must check the state
  // themselves.
  const std::uint32_t pause = std::clamp<std::uint32_t>(kWaitHintMs / 10, 1000, 10000);
  while (status != wanted) {
    FClock.SleepFor(std::chrono::milliseconds(pause));
    if (!QueryStatus(status)) return;
    if (FClock.TickCount() - start > kWaitHintMs) return;
  }
}

}  // namespace qgx::controlpanel
