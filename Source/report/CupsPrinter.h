// CupsPrinter: hands a finished PDF document to a CUPS destination as one
// job of one copy. The destination is chosen by its name through the CUPS
// API only; no command line ever sees it.
// Safe on any thread (libcups keeps its connection per thread).
#pragma once

#include <string>
#include <string_view>

namespace qgx::report {

// The CUPS media of a page of widthMm by heightMm: "A4" for an upright A4
// sheet, else the custom size "Custom.<w>x<h>mm" (100 x 100 mm gives
// "Custom.100x100mm"), so that a label printer feeds the label the page is
// drawn for instead of centring it on the queue's default paper.
std::string MediaForPage(double widthMm, double heightMm);

// Prints pdf on the destination named printerName (the default
// destination when the name is empty) on the paper media (a name of
// MediaForPage; empty leaves the queue's default) and returns the job id.
// Raises EReportError when there is no such destination or the job is
// refused.
int PrintPdf(const std::string& printerName, const std::string& jobTitle, std::string_view pdf,
             const std::string& media);

}  // namespace qgx::report
