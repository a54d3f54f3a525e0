// XmlIniMutex: TMutex, the named cross-process mutex of the settings store
// (over platform/NamedMutex), and the bound on every wait the store makes
// for one, so that a hung process cannot stall its peers for ever.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/base/Exception.h"

namespace qgx {

namespace platform {
class NamedMutex;
}

// A failure the operating system reported, with its own description.
class EOSError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EOSError"; }
};

class TMutex {
 public:
  // Opens or creates the named mutex; EOSError when the system refuses.
  explicit TMutex(std::string_view AName);
  ~TMutex();
  TMutex(const TMutex&) = delete;
  TMutex& operator=(const TMutex&) = delete;

  // Waits up to ATimeOut milliseconds (-1: without limit); true when acquired.
  // A mutex left by a process that ended while holding it counts as free.
  bool Get(int ATimeOut);
  // False when the calling thread does not hold it.
  bool Release();

 private:
  std::unique_ptr<platform::NamedMutex> FMutex;
};

// The longest the store waits for a file or shared-memory mutex before it
// gives up with an error (default 10 seconds). Process-wide.
std::chrono::milliseconds XmlIniMutexTimeout();
void SetXmlIniMutexTimeout(std::chrono::milliseconds ATimeout);

// A settings file or block that another process holds beyond the bounded
// wait: busy, not damaged.
class EXmlIniBusy : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EXmlIniBusy"; }
};

// Holds a TMutex for a scope, waiting at most XmlIniMutexTimeout(); throws
// EXmlIniBusy 'Timed out waiting for "<name>".' when the wait runs out.
class TXmlIniMutexLock {
 public:
  explicit TXmlIniMutexLock(const std::string& AName);
  ~TXmlIniMutexLock();
  TXmlIniMutexLock(const TXmlIniMutexLock&) = delete;
  TXmlIniMutexLock& operator=(const TXmlIniMutexLock&) = delete;

 private:
  TMutex FMutex;
};

}  // namespace qgx
