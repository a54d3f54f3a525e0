// IconvHandle: one iconv conversion descriptor, open from construction to
// destruction. Each thread uses a handle of its own (iconv keeps its shift
// state in the descriptor).
#pragma once

#include <iconv.h>

namespace qgx::platform {

class IconvHandle {
 public:
  // Opens the conversion from charset from to charset to (iconv names).
  // Throws std::runtime_error when iconv does not know one of the names.
  IconvHandle(const char* to, const char* from);
  ~IconvHandle();
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;

  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

}  // namespace qgx::platform
