/*
 * Runs the address-database download job: CheckForNewAddressDB asks the back end for the newest
 * version, records it in the binding state and compares it with the bound one, and only when a
 * download is due fetches the file through DownloadAddressDB. Success is signalled on updateLocal
 * for the install step.
 */
#include "gateway/jobs/AddressDBDownload.h"

#include <exception>

#include "foundation/backend/WebService.h"
#include "foundation/base/Exception.h"
#include "foundation/base/FileExt.h"
#include "foundation/log/LogFunc.h"
#include "gateway/base/CommandContext.h"
#include "gateway/base/Kemu5Qel_DLL.h"
#include "gateway/base/ProgramFiles.h"
#include "gateway/jobs/AddressConversion.h"
#include "platform/AtomicFile.h"
#include "platform/Event.h"
#include "platform/HttpClient.h"

namespace qgx::gateway {
namespace {

constexpr char kSaveFailed[] = "儲存更新的 address.sqlite 失敗.";

// Empty when no binding exists; an empty version sorts before any announced one, so a download is
// then due.
std::string CurrentDBVersion(const CommandContext& core) {
  return core.WithBinding(
      [](TBindingState& state) { return state.Kemu5Qel_DLL ? state.Kemu5Qel_DLL->DBVersion() : std::string(); });
}

}  // namespace

void DownloadAddressDB(const std::string& url, const std::string& file) {
  platform::HttpClientOptions options;
  // The same back-end time-out covers connecting and reading.
  options.connectTimeout = options.readTimeout = WebServiceTimeout();
  options.lowSpeedBytesPerSecond = kAddressDBLowSpeedBytesPerSecond;
  options.maxBodyBytes = kAddressDBMaxBytes;
  const std::string body = platform::HttpClient(options).Get(url);
  try {
    platform::WriteFileAtomically(file, body);
  } catch (const std::exception& e) {
    LogErr("Write \"" + file + "\" fail. " + e.what());
    throw qgx::Exception(kSaveFailed);
  }
  // Checked again after the write: a file of 10 bytes against a 12-byte body raises the same save
  // failure.
  if (FileSizeOf(file) != static_cast<std::int64_t>(body.size())) throw qgx::Exception(kSaveFailed);
}

void CheckForNewAddressDB(const CommandContext& core, const BackEndLogin& login, const platform::TEvent& stop,
                          platform::TEvent& updateLocal) {
  std::string reply;
  WebServiceGet(login.host, "/address_conversions/latest.json", login.customerId, login.authCode, "", reply);
  // A stop that came during the request ends the job before the reply is parsed.
  if (stop.IsSet()) return;
  const AddressConversion latest = ParseAddressConversion(reply);
  // Stored before the comparison, so it is recorded even when no download follows.
  core.WithBinding([&](TBindingState& state) { state.FNewAddressDBVersion = latest.dbversion; });
  const std::string current = CurrentDBVersion(core);
  if (!AddressDBDownloadDue(latest, current, core.AddressDbDamaged())) return;

  const std::string versions = "(New=" + latest.dbversion + ", Current=" + current + ").";
  try {
    LogRec("Download AddressDB Begin " + versions);
    // The one transfer of the job a service stop cuts short.
    const platform::ScopedTransferAbort abortOnStop(stop);
    DownloadAddressDB(AddressDBDownloadUrl(login.host, latest.path), program_files::AddressDbNew());
    LogRec("Download AddressDB Success " + versions);
    updateLocal.SetEvent();
  } catch (const std::exception& e) {
    // The logged URL joins host and path as received, so it shows the path even when
    // AddressDBDownloadUrl rejected it.
    LogException(e, "SubJobsThread.CheckAndDownloadAddressDB() Download AddressDB Failed. (URL=\"http://" + login.host +
                        latest.path + "\")");
  }
}

}  // namespace qgx::gateway
