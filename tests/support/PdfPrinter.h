// PdfPrinter: the PDF printer that scripts/test-services.sh adds, as the
// printing tests and benchmarks see it: the CUPS queue QGX_PDF, whose jobs
// cups-pdf writes into one folder as <title>-job_<id>.pdf.
#pragma once

#include <chrono>
#include <filesystem>

namespace qgx::test {

inline constexpr char kPdfPrinter[] = "QGX_PDF";

// True when CUPS answers for the queue.
bool HavePdfPrinter();

// The folder of the printed files: QGX_PDF_DIR, else the script's default.
std::filesystem::path PdfPrinterFolder();

// The file of CUPS job `job` once cups-pdf has written it whole (pdfinfo
// reads it); empty when none is there within timeout.
std::filesystem::path WaitForPdfOfJob(int job, std::chrono::milliseconds timeout);

}  // namespace qgx::test
