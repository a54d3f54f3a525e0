// The binding to libMapulo.so is not part of this build yet: creating it
// fails, and the service runs without address functions, as it does when
// the library is missing.
#include "gateway/Kemu5Qel_DLL.h"

#include "foundation/Exception.h"

namespace qgx::gateway {

TKemu5Qel_DLL::TKemu5Qel_DLL(const std::string& addressDbPath, const std::string&) {
  throw qgx::Exception("The address-parser binding is not available in this build (" + addressDbPath + ").");
}

TKemu5Qel_DLL::~TKemu5Qel_DLL() = default;

bool TKemu5Qel_DLL::GetPostcode(const std::string&) { return false; }

}  // namespace qgx::gateway
