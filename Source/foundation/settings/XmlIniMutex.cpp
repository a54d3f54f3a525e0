// XmlIniMutex: TMutex forwards to the platform mutex; the timeout is an
// atomic so that tests may shorten it while other threads wait.
#include "foundation/settings/XmlIniMutex.h"

#include <atomic>
#include <system_error>

#include "platform/NamedMutex.h"

namespace qgx {
namespace {

std::atomic<long long> g_timeout_ms{10000};

}  // namespace

TMutex::TMutex(std::string_view AName) {
  try {
    FMutex = std::make_unique<platform::NamedMutex>(AName);
  } catch (const std::system_error& e) {
    throw EOSError(e.what());
  }
}

TMutex::~TMutex() = default;

bool TMutex::Get(int ATimeOut) { return FMutex->Lock(std::chrono::milliseconds(ATimeOut)); }

bool TMutex::Release() { return FMutex->Unlock(); }

std::chrono::milliseconds XmlIniMutexTimeout() { return std::chrono::milliseconds(g_timeout_ms.load()); }

void SetXmlIniMutexTimeout(std::chrono::milliseconds ATimeout) { g_timeout_ms.store(ATimeout.count()); }

TXmlIniMutexLock::TXmlIniMutexLock(const std::string& AName) : FMutex(AName) {
  if (!FMutex.Get(static_cast<int>(XmlIniMutexTimeout().count()))) {
    throw EXmlIniBusy("Timed out waiting for \"" + AName + "\".");
  }
}

TXmlIniMutexLock::~TXmlIniMutexLock() { FMutex.Release(); }

}  // namespace qgx
