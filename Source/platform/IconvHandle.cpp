/*
 * Ties an iconv descriptor's life to its owner: it is opened in the constructor and closed in the
 * destructor.
 */
#include "platform/IconvHandle.h"

#include <stdexcept>
#include <string>

namespace qgx::platform {

IconvHandle::IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {
  if (cd_ == reinterpret_cast<iconv_t>(-1))
    throw std::runtime_error(std::string("iconv_open failed for ") + from + " -> " + to);
}

IconvHandle::~IconvHandle() { iconv_close(cd_); }

}  // namespace qgx::platform
