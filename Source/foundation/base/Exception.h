// Exception: the plain exception class of the system. Failures that reach a
// user carry their message here; subclasses name themselves so that the log
// can write "class name: message" for them.
#pragma once

#include <stdexcept>
#include <string>

namespace qgx {

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  virtual const char* ClassName() const noexcept { return "Exception"; }
};

}  // namespace qgx
