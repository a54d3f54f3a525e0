// ReportError: the failure of the report engine itself (a template that does
// not load, a band that is not there, a printer that refuses the job). A
// failure raised by the value callback passes through the engine unchanged.
#pragma once

#include "foundation/base/Exception.h"

namespace qgx::report {

class EReportError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EReportError"; }
};

}  // namespace qgx::report
