// The gateway service as the data module starts, stops and watches it.
#include <filesystem>

#include "controlpanel/QGX_SETUP_Data.h"
#include "controlpanel/ServiceStartCheck.h"
#include "foundation/base/Exception.h"
#include "foundation/log/LogFunc.h"
#include "platform/TcpProbe.h"

namespace qgx::controlpanel {
namespace {

constexpr const char* kRightsHint =
    "這問題似乎是因為使用者權限不足所導致，請您確定您已使用最高權限的使用者登入Windows系統。";
constexpr int kPolls = 61;
// How long a started gateway may take to answer on its port: 25 looks, 200 ms apart.
constexpr int kListenPolls = 25;
constexpr auto kListenPollPause = std::chrono::milliseconds(200);

// The failure the caller sees: the operation's text and the reason, or the
// hint about user rights when the service manager could not be opened.
[[noreturn]] void Fail(const std::exception& e, const std::string& text) {
  LogException(e, text);
  if (std::string(e.what()) == kCanNotOpenServiceControlManager)
    throw Exception(text.substr(0, text.size() - 1) + "，無法開啟服務器管理員.\n\n" + kRightsHint);
  throw Exception(text + "\n\n" + e.what());
}

}  // namespace

std::unique_ptr<TServiceUtility> TdmQGX_SETUP::OpenService() {
  std::unique_ptr<platform::ServiceManager> manager;
  try {
    manager = FOpenServiceManager();
  } catch (const std::exception&) {
    manager.reset();
  }
  return std::make_unique<TServiceUtility>(kServiceName, std::move(manager), FClock);
}

// A service on its way down (stop pending) still counts as running: only a
// stopped one may be unregistered or started again.
bool TdmQGX_SETUP::StillRuns(TServiceUtility& service) {
  const TSrvStatus status = service.Status();
  return status != ssStopped && status != ssNotExists;
}

void TdmQGX_SETUP::PollUntil(TServiceUtility& service, bool running) {
  for (int i = 0; i < kPolls; ++i) {
    if (ProcessMessages) ProcessMessages();
    service.ResetStatus();
    if ((running ? service.Active() : !StillRuns(service))) return;
    FClock.SleepFor(std::chrono::milliseconds(1000));
  }
}

void TdmQGX_SETUP::RegisterAndStart(TServiceUtility& service, bool startNow) {
  if (!std::filesystem::exists(ServiceProgramFile())) throw Exception("QGX 服務器不存在，系統結構不完整.");
  if (!service.Installed()) service.Install(kServiceDisplayName, ServiceProgramFile(), true);
  if (!startNow) return;
  if (service.Active()) {
    // Running is not serving: a gateway that could not take its port runs
    // on without a listener. Such a one is started again, so that this
    // start reports why, or serves.
    if (ServesNow()) return;
    LogRec("服務器已經執行，但是沒有提供服務，重新啟動服務器.");
    StopAndWait(service);
  }
  StartAndWaitForListener(service);
}

void TdmQGX_SETUP::StopAndWait(TServiceUtility& service) {
  if (service.Active()) service.Stop();
  PollUntil(service, false);
  if (StillRuns(service)) throw Exception("停止 QGX 服務器失敗.");
}

void TdmQGX_SETUP::StartAndWaitForListener(TServiceUtility& service) {
  const TServiceLogMark mark;
  service.Start();
  PollUntil(service, true);
  if (!service.Active()) throw Exception("啟動 QGX 服務器失敗.");
  try {
    WaitForListener(mark);
  } catch (const std::exception& e) {
    // A gateway that does not serve is not left running as if started: the
    // next start starts it anew and checks it again.
    try {
      StopAndWait(service);
    } catch (const std::exception& stop) {
      LogException(stop, "停止沒有提供服務的服務器失敗.");
    }
    throw;
  }
}

// The configured port, or 0 while the settings file could not be read (the
// document then holds the defaults', which need not be the gateway's).
int TdmQGX_SETUP::ConfiguredPort() {
  if (!FConfigRead) return 0;
  const int port = FConfigXI.ReadInteger("Admin", "QGXPort", 0);
  return port > 0 && port < 65536 ? port : 0;
}

// A gateway that runs already serves when its port answers and the last
// start it logged today opened its listener (another program may hold the
// port); a start on an earlier day leaves the port alone to tell.
bool TdmQGX_SETUP::ServesNow() {
  const int port = ConfiguredPort();
  if (port == 0 || !platform::TcpPortIsOpen("127.0.0.1", static_cast<std::uint16_t>(port))) return false;
  const TServiceStartEntries entries = ReadLastServiceStartEntries(TServiceLogMark::TodaysText());
  return entries.Listening || !entries.Seen;
}

// The service runs; it serves once its port answers. A gateway that could
// not bind the port (or read its settings) runs on without a listener and
// says why in its log, which is complete by the time it reports running.
// Without entries (its log switched off) the port alone tells.
void TdmQGX_SETUP::WaitForListener(const TServiceLogMark& mark) {
  const int port = ConfiguredPort();
  TServiceStartEntries entries;
  for (int i = 0; i < kListenPolls; ++i) {
    entries = ReadServiceStartEntries(mark.TextSince());
    if (entries.Finished && !entries.Listening) break;
    const bool answers = port != 0 && platform::TcpPortIsOpen("127.0.0.1", static_cast<std::uint16_t>(port));
    if (answers && (entries.Listening || !entries.Seen)) return;
    if (port == 0 && entries.Listening) return;
    if (ProcessMessages) ProcessMessages();
    FClock.SleepFor(kListenPollPause);
  }
  const std::string reason = entries.Reason.empty() ? "服務器沒有記錄原因，請查看 Log/ 下 QGX_SERVICE 的日誌。"
                                                    : "服務器記錄的原因：" + entries.Reason;
  const std::string where =
      port != 0 ? "在連接埠 " + std::to_string(port) : std::string("在它的連接埠（設定檔案無法讀取，連接埠不明）");
  throw Exception("QGX 服務器已經啟動，但是沒有" + where + "提供服務，已經停止服務器。" + reason +
                  "\n排除原因（例如在「系統功能」頁面改用另一個連接埠）後請重新啟動。");
}

void TdmQGX_SETUP::Sys_Start() {
  try {
    LogRec("啟動服務器執行中...");
    auto service = OpenService();
    RegisterAndStart(*service, true);
    LogRec("啟動服務器完成.");
  } catch (const std::exception& e) {
    Fail(e, "啟動服務器失敗.");
  }
}

void TdmQGX_SETUP::Sys_Stop() {
  try {
    LogRec("停止服務器執行中...");
    auto service = OpenService();
    StopAndWait(*service);
    if (service->Installed()) service->Uninstall();
    LogRec("停止服務器完成.");
  } catch (const std::exception& e) {
    Fail(e, "停止服務器失敗.");
  }
}

void TdmQGX_SETUP::Sys_Restart() {
  try {
    LogRec("重新啟動服務器執行中...");
    auto service = OpenService();
    RegisterAndStart(*service, false);
    if (service->Active()) StopAndWait(*service);
    StartAndWaitForListener(*service);
    LogRec("重新啟動服務器完成.");
  } catch (const std::exception& e) {
    Fail(e, "重新啟動服務器失敗.");
  }
}

bool TdmQGX_SETUP::Sys_Active() {
  try {
    auto service = OpenService();
    return service->Installed() && service->Active();
  } catch (const std::exception& e) {
    if (std::string(e.what()) == kCanNotOpenServiceControlManager)
      throw Exception(std::string("取得系統執行狀態失敗，無法開啟服務器管理員.\n\n") + kRightsHint);
    throw Exception(std::string("取得系統執行狀態失敗.\n\n") + e.what());
  }
}

}  // namespace qgx::controlpanel
