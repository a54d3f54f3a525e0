// The job in the order it runs: gate, release check, download, save, check
// of the package, the updater's replacement and start. Every failure after
// the gate ends in one handler that removes what the run left behind, so no
// unchecked file survives a refused package.
#include "gateway/update/SelfUpdate.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>

#include "foundation/backend/JsonReply.h"
#include "foundation/backend/WebService.h"
#include "foundation/base/Exception.h"
#include "foundation/base/FileExt.h"
#include "foundation/crypto/Ed25519.h"
#include "foundation/log/LogFunc.h"
#include "foundation/programs/FileResInfo.h"
#include "foundation/programs/ProcUtils.h"
#include "foundation/programs/QGX_ProgPkg.h"
#include "gateway/base/LogScope.h"
#include "platform/HttpClient.h"
#include "platform/Process.h"

namespace qgx::gateway {
namespace {

using namespace std::chrono_literals;

constexpr char kJobName[] = "SubJobsThread.CheckAndDownloadQgx()";
constexpr std::uint32_t kFileRetryMs = 3000;

// One try of the download: the connect time-out is fixed; the read and total
// time-outs keep one stalled try from outlasting the download's limit, and
// the size cap keeps a hostile reply from filling the memory.
platform::HttpClientOptions DownloadOptions() {
  platform::HttpClientOptions options;
  options.connectTimeout = 5000ms;
  options.readTimeout = 60000ms;
  options.totalTimeout = std::chrono::milliseconds(kQgxDownloadLimitMs);
  options.maxBodyBytes = std::size_t{512} << 20;
  return options;
}

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The package into memory, retried every 5 s until it arrives, the thread is
// told to stop (an empty or partial buffer then), or 10 minutes have passed.
std::string DownloadPackage(SelfUpdateContext& context, const std::string& url) {
  const std::uint32_t startTick = context.Clock.TickCount();
  std::string buffer;
  while (!context.Terminated.IsSet()) {
    buffer.clear();
    LogRec("1.Download Prepare! ");
    bool done = false;
    {
      std::optional<platform::HttpClient> client;
      try {
        client.emplace(DownloadOptions());
        LogRec("2.Download Start! ");
        LogRec("2.5 onnectTimeout = 5000 ");
        // A service stop cuts the download short (the buffer then stays short).
        const platform::ScopedTransferAbort abortOnStop(context.Terminated);
        buffer = client->Get(url);
        LogRec("3.Download OK! ");
        done = true;
      } catch (const std::exception&) {
        buffer.clear();
      }
    }
    LogRec("4.Download Free! ");
    if (done) break;

    const std::uint32_t now = context.Clock.TickCount();
    LogRec("5.Download except! ");
    LogRec("5.Download except StartDownloadTick => " + std::to_string(startTick));
    LogRec("5.Download except GetTickCount => " + std::to_string(now));
    if (static_cast<std::uint32_t>(now - startTick) > kQgxDownloadLimitMs) throw Exception("超過時限未下載完成.");
    // Terminated cuts the pause short; the loop's test then ends the download.
    context.Clock.SleepFor(std::chrono::milliseconds(kQgxDownloadRetryMs), &context.Terminated);
  }
  return buffer;
}

// The updater in its own session and process group, so that the service's
// stop (which the updater itself brings about) does not end it too.
void StartUpdater(const std::string& program, const std::string& folder) {
  platform::SpawnOptions options;
  options.program = program;
  options.arguments = {program, folder};
  options.newSession = true;
  try {
    platform::ChildProcess::Spawn(options).Detach();
  } catch (const platform::SpawnError& e) {
    throw Exception(CreateProcessFailMessage("\"" + program + "\" \"" + folder + "\"", e.code()));
  }
}

// The run after the gate. downloadDir and folder name what it has made, for
// the caller to remove on failure.
SelfUpdateOutcome RunJob(SelfUpdateContext& context, std::string& downloadDir, std::string& folder) {
  const SelfUpdateSettings settings = context.Settings();
  if (settings.WebServiceHost.empty()) return {SelfUpdateOutcome::Kind::Quiet, "", ""};

  if (context.LinkCustomerID.empty() || context.LinkAuthCode.empty()) context.CustomerCheck();
  if (context.LinkCustomerID.empty() || context.LinkAuthCode.empty()) {
    throw Exception("沒有完整的 customer_id 與 auth_code. (customer_id=" + context.LinkCustomerID + ")");
  }

  std::string reply;
  WebServiceGet(settings.WebServiceHost, settings.qbQGX_Flag ? "/qbqgxes.json" : "/qgxes.json", context.LinkCustomerID,
                context.LinkAuthCode, "", reply);
  if (context.Terminated.IsSet()) return {SelfUpdateOutcome::Kind::Quiet, "", ""};

  const std::optional<QgxRelease> release = ReadQgxRelease(reply);
  if (!release || CompareVersionText(release->Version, settings.QgxCheckVersion) <= 0) {
    return {SelfUpdateOutcome::Kind::Quiet, "", ""};
  }
  // Without the publisher's key no package could pass the check; say so
  // before downloading one.
  if (!Ed25519PublicKeyIsValid(settings.PublicKey)) {
    throw Exception(std::string("沒有可用的更新封裝檔簽章公鑰 (") + kUpdatePublicKeySection + "." +
                    kUpdatePublicKeyName + ").");
  }

  const std::string versions = "(New=" + release->Version + ", Current=" + settings.QgxCheckVersion + ").";
  LogRec("Download Qgx Begin " + versions);
  LogRec("Download DownloadUrl => " + release->Url);
  const std::string buffer = DownloadPackage(context, release->Url);
  if (static_cast<std::int64_t>(buffer.size()) < kMinUpdatePackageSize) throw Exception("更新封裝檔案太小.");

  // In a folder of its own that nobody could make or fill in advance, so
  // that no name planted in the temporary folder blocks or swaps the package.
  downloadDir = CreatePrivateDir(settings.TempDir + "QGX_" + release->Version + ".new_");
  const std::string packageFile = downloadDir + "QGX_" + release->Version + ".new";
  if (downloadDir.empty() || !WriteNewFile(packageFile, buffer) ||
      FileSizeOf(packageFile) != static_cast<std::int64_t>(buffer.size())) {
    throw Exception("儲存更新的 QGX 程式失敗.");
  }
  LogRec("Download Qgx Success " + versions);
  context.LastExecQgxUpdate = context.Clock.TickCount();

  const std::string prefix = settings.TempDir + "QGX_" + release->Version + "_";
  folder = CreatePrivateDir(prefix);
  if (folder.empty()) throw Exception("開啟封裝檔失敗，原因：Make dir \"" + prefix + "XXXXXX\" fail.");
  VerifyUpdatePackage(packageFile, folder, settings.PublicKey);

  const std::string updater = folder + kUpdaterProgram;
  const std::string service = folder + kServiceProgram;
  if (!std::filesystem::is_regular_file(updater))
    throw Exception(std::string("封裝檔內容錯誤，沒有 ") + kUpdaterProgram);
  if (!std::filesystem::is_regular_file(service))
    throw Exception(std::string("封裝檔內容錯誤，沒有 ") + kServiceProgram);
  if (CompareVersionText(GetFileVersionText(service), settings.RunningFileVersion) <= 0) {
    throw Exception("封裝檔內容檔案版本比現行版本舊，暫停更新。");
  }

  KillProcessByName(kUpdaterProgram, true, true);
  // A failed copy leaves the updater that is there; that one is started then.
  const std::string installed = settings.ProgramDir + kUpdaterProgram;
  CopyFileRetry(updater, installed, false, kFileRetryMs);
  StartUpdater(installed, folder);

  DeleteDirTree(downloadDir, true, false);
  return {SelfUpdateOutcome::Kind::Started, "", folder};
}

}  // namespace

std::optional<QgxRelease> ReadQgxRelease(const std::string& reply) {
  const std::optional<TJsonNode> root = ParseJsonObject(RemoveBlanks(reply));
  if (!root) return std::nullopt;
  const TJsonNode* release = root->FirstMember("release");
  if (release == nullptr || release->kind != TJsonNode::Kind::Object) return std::nullopt;
  std::string parts[3];
  const char* names[3] = {"major_version", "minor_version", "tiny_version"};
  for (int i = 0; i < 3; ++i) {
    const TJsonNode* part = release->FirstMember(names[i]);
    if (part == nullptr || (part->kind != TJsonNode::Kind::Number && part->kind != TJsonNode::Kind::String))
      return std::nullopt;
    // The version becomes part of local file and folder names: digits only.
    parts[i] = part->ValueText();
    if (!AllDigits(parts[i])) return std::nullopt;
  }
  const TJsonNode* url = release->FirstMember("url");
  if (url == nullptr || url->kind != TJsonNode::Kind::String || url->text.empty()) return std::nullopt;
  return QgxRelease{parts[0] + "." + parts[1] + "." + parts[2], url->text};
}

SelfUpdateOutcome CheckAndDownloadQgx(SelfUpdateContext& context) {
  if (!context.Event_CheckAndDownloadQgx.IsSet()) return {};
  if (context.LastExecQgxUpdate != 0 &&
      static_cast<std::uint32_t>(context.Clock.TickCount() - context.LastExecQgxUpdate) < kQgxUpdateSpacingMs) {
    return {};
  }

  SelfUpdateOutcome outcome;
  std::string downloadDir, folder;
  std::exception_ptr failure;
  {
    const LogScope scope(kJobName);
    try {
      outcome = RunJob(context, downloadDir, folder);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  context.Event_CheckAndDownloadQgx.ResetEvent();

  if (failure) {
    outcome = {SelfUpdateOutcome::Kind::Failed, "", ""};
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      LogException(e, std::string(kJobName) + " Failed.");
      outcome.message = e.what();
    } catch (...) {
      LogErr(std::string(kJobName) + " Failed.");
    }
    if (!folder.empty()) DeleteDirTree(folder, true, false);
    if (!downloadDir.empty()) DeleteDirTree(downloadDir, true, false);
  }
  return outcome;
}

}  // namespace qgx::gateway
