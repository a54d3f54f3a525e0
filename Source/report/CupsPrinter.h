// CupsPrinter: hands a finished PDF document to a CUPS destination as one
// job of one copy. The destination is chosen by its name through the CUPS
// API only; no command line ever sees it.
// Safe on any thread (libcups keeps its connection per thread).
#pragma once

#include <string>
#include <string_view>

namespace qgx::report {

// Prints pdf on the destination named printerName (the default
// destination when the name is empty) and returns the job id. Raises
// EReportError when there is no such destination or the job is refused.
int PrintPdf(const std::string& printerName, const std::string& jobTitle, std::string_view pdf);

}  // namespace qgx::report
