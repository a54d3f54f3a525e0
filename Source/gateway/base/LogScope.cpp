/*
 * Writes Begin at construction and End in the destructor, deciding by the uncaught-exception count
 * taken at construction.
 */
#include "gateway/base/LogScope.h"

#include <utility>

#include "foundation/log/LogFunc.h"

namespace qgx::gateway {

LogScope::LogScope(const std::string& name, EndOn endOn) : LogScope(name + " Begin.", name + " End.", endOn) {}

LogScope::LogScope(const std::string& begin, std::string end, EndOn endOn) : end_(std::move(end)), endOn_(endOn) {
  LogRec(begin);
}

LogScope::~LogScope() {
  // A count higher than at construction means the scope is ending by unwinding, so EndOn::Return
  // skips End.
  if (endOn_ == EndOn::AnyExit || std::uncaught_exceptions() == exceptions_) LogRec(end_);
}

}  // namespace qgx::gateway
