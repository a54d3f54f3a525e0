#include "client/EngineReportPrinter.h"

#include "foundation/Exception.h"

namespace qgx::client {

// The report engine is not part of this build yet; a print fails with a
// readable reason instead of printing nothing silently.
void EngineReportPrinter::Print(const std::string&, const std::string&, int, const TReportValueFn&) {
  throw Exception("The report engine is not available in this build.");
}

}  // namespace qgx::client
