// TKemu5Qel_DLL: the run-time binding to the address-parser library
// libMapulo.so of the program folder. It loads the library, binds the entries
// the gateway uses by name, prepares the library on the address database and
// wraps each call; texts cross the boundary in the system code page (ANSI) or
// as UTF-16, and come back as UTF-8.
//
// The core module keeps one object per process. REQUIRES: the caller holds
// FKemu5Qel_DLL_Lock around every call and every property read, because the
// library holds one parser and shared result buffers; the object itself takes
// no lock.
#pragma once

#include <memory>
#include <string>

#include "platform/Clock.h"

namespace qgx::gateway {

// A text converted for the library's entries without a suffix (CP950) or
// for its UTF8 entries (UTF-16) ahead of the call, so that callers convert
// before they take FKemu5Qel_DLL_Lock.
struct TAnsiText {
  explicit TAnsiText(std::string text);
  std::string Text;  // as given, UTF-8
  std::string Ansi;
};
struct TWideText {
  explicit TWideText(std::string text);
  std::string Text;  // as given, UTF-8
  std::u16string Wide;
};

class TKemu5Qel_DLL {
 public:
  // Create: loads and binds the library, prepares it with the address
  // database, the log folder (ending in "/") and the parse-log name of the
  // clock's day. Raises when any step fails; nothing stays loaded then.
  TKemu5Qel_DLL(const std::string& AddressDBFileName, const std::string& LogPath,
                platform::Clock& clock = platform::SystemClock());
  // Runs Destroy unless it has run; a failed close is logged, and the
  // library then stays loaded.
  ~TKemu5Qel_DLL();
  TKemu5Qel_DLL(const TKemu5Qel_DLL&) = delete;
  TKemu5Qel_DLL& operator=(const TKemu5Qel_DLL&) = delete;

  // Closes the parser and unloads the library. A close that fails raises
  // its message and leaves the library loaded.
  void Destroy();

  // The routing code of address, "" when the parse found none.
  std::string GetPostcode(const TAnsiText& address);
  // The same through the library's UTF-16 entry.
  std::string GetPostcodeUTF8(const TWideText& address);
  // "+" + base name + routing code, "" when there is no code.
  std::string GetBasePostcode(const TAnsiText& address);
  std::string GetBaseName(const TAnsiText& code);
  std::string GetDeliveryTimezone(const TAnsiText& mappingCode, const TAnsiText& serviceType);
  std::string GetBoard();
  // The address database's version, read from the library again.
  std::string GetDBVer();
  std::string GetBaseDistance(const TAnsiText& code);

  // The same, converting under the caller's hold of the lock.
  std::string GetPostcode(const std::string& address) { return GetPostcode(TAnsiText(address)); }
  std::string GetPostcodeUTF8(const std::string& address) { return GetPostcodeUTF8(TWideText(address)); }
  std::string GetBasePostcode(const std::string& address) { return GetBasePostcode(TAnsiText(address)); }
  std::string GetBaseName(const std::string& code) { return GetBaseName(TAnsiText(code)); }

  const std::string& LibVersion() const { return FLibVersion; }
  const std::string& DBVersion() const { return FDBVersion; }
  const std::string& Address() const { return FAddress; }
  const std::string& Postcode() const { return FPostCode; }
  const std::string& BasePostcode() const { return FBasePostCode; }
  const std::string& DTzone() const { return FDTzone; }
  const std::string& Basename() const { return FBasename; }
  const std::string& Borad() const { return FBoard; }
  const std::string& BaseDistance() const { return FBaseDistance; }

 private:
  struct Library;

  std::string FLibVersion;
  std::string FDBVersion;
  std::string FAddress;
  std::string FPostCode;
  std::string FBasePostCode;
  std::string FMappingcode;
  std::string FDTzone;
  std::string FBasename;
  std::string FZipcode;
  std::string FBoard;
  std::string FBaseDistance;

  std::unique_ptr<Library> FLibrary;  // empty once Destroy has unloaded it
};

// "Address" + YYYYMMDD of the clock's local day + ".txt": the library's daily parse log.
std::string ParseLogFileName(platform::Clock& clock = platform::SystemClock());

// The one way the gateway makes its binding: on database, with the log folder
// of the program folder and the parse log named by clock's day. Raises what
// the constructor raises.
std::unique_ptr<TKemu5Qel_DLL> MakeBinding(const std::string& database, platform::Clock& clock);

}  // namespace qgx::gateway
