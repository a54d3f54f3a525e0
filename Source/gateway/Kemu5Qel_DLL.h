// TKemu5Qel_DLL: the run-time binding to the address-parser library. The
// core module keeps one object per process and calls it only under
// FKemu5Qel_DLL_Lock, because the library holds one parser and shared
// result buffers.
#pragma once

#include <string>

namespace qgx::gateway {

class TKemu5Qel_DLL {
 public:
  // Loads the library from the program folder and prepares it with the
  // address database and the log folder. Raises when it cannot.
  TKemu5Qel_DLL(const std::string& addressDbPath, const std::string& logDir);
  ~TKemu5Qel_DLL();
  TKemu5Qel_DLL(const TKemu5Qel_DLL&) = delete;
  TKemu5Qel_DLL& operator=(const TKemu5Qel_DLL&) = delete;

  // Looks up the routing code of address; fills Address and Postcode.
  bool GetPostcode(const std::string& address);
  const std::string& Address() const { return FAddress; }
  const std::string& Postcode() const { return FPostCode; }
  const std::string& DBVersion() const { return FDBVersion; }

 private:
  std::string FDBVersion;
  std::string FAddress;
  std::string FPostCode;
};

}  // namespace qgx::gateway
