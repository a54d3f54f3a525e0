// SelfUpdate: the self-update job of the job thread (CheckAndDownloadQgx).
// It asks the back end for the newest release of the gateway, downloads the
// program package when the release is newer than the running program,
// checks the package (QGX_ProgPkg), replaces the updater program and starts
// it, detached, with the folder of the checked files.
//
// The job lives apart from the thread so that tests can run it on a manual
// clock against a fake back end. It runs on one thread at a time (the job
// thread); the context's references belong to that thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/Clock.h"
#include "platform/Event.h"

namespace qgx::gateway {

// What the job needs to know once it has passed its gate.
struct SelfUpdateSettings {
  std::string WebServiceHost;      // empty: internet use switched off
  bool qbQGX_Flag = false;         // asks for the qbQGX release instead
  std::string QgxCheckVersion;     // the running program's "major.minor.release"
  std::string RunningFileVersion;  // the running program's file version "a.b.c.d"
  std::string ProgramDir;          // with trailing "/"
  std::string TempDir;             // with trailing "/"
  std::string PublicKey;           // Admin.UpdatePublicKey: the publisher's key text
};

struct SelfUpdateContext {
  platform::Clock& Clock;
  platform::TEvent& Event_CheckAndDownloadQgx;
  platform::TEvent& Terminated;  // the thread's stop flag
  std::uint32_t& LastExecQgxUpdate;
  std::string& LinkCustomerID;
  std::string& LinkAuthCode;
  std::function<void()> CustomerCheck;           // CustomerCheck(false): fills the link fields
  std::function<SelfUpdateSettings()> Settings;  // read only when the gate lets the job run
};

// How a run ended, for the log's readers and for tests.
struct SelfUpdateOutcome {
  enum class Kind {
    Gated,    // the event was not set, or the last download is under 30 s old
    Quiet,    // no host, no newer release, or a stop request
    Started,  // the updater runs with the checked folder
    Failed,   // message says why; the folder and the package are gone
  };
  Kind kind = Kind::Gated;
  std::string message;
  std::string folder;  // the checked folder handed to the updater (Started)
};

// The setting that holds the publisher's public key.
inline constexpr char kUpdatePublicKeySection[] = "Admin";
inline constexpr char kUpdatePublicKeyName[] = "UpdatePublicKey";

// Spacing of successful downloads, the download's retry pause and its limit.
inline constexpr std::uint32_t kQgxUpdateSpacingMs = 30000;
inline constexpr std::uint32_t kQgxDownloadRetryMs = 5000;
inline constexpr std::uint32_t kQgxDownloadLimitMs = 600000;

// One run of the job; never raises (a failure is logged and returned).
SelfUpdateOutcome CheckAndDownloadQgx(SelfUpdateContext& context);

struct QgxRelease {
  std::string Version;  // major "." minor "." tiny, decimal digits only
  std::string Url;
};

// The release of a back-end reply (blanks removed first; the first member
// named "release" counts); none when a value is missing, empty, or a version
// part holds anything but decimal digits.
std::optional<QgxRelease> ReadQgxRelease(const std::string& reply);

}  // namespace qgx::gateway
