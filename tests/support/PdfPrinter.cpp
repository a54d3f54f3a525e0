/*
 * Finds the files cups-pdf writes for the test queue. lpstat checks whether CUPS knows the queue,
 * and the output folder comes from QGX_PDF_DIR or a fixed default. The folder is then polled for a
 * job's file until pdfinfo can read it or the timeout passes.
 */
#include "support/PdfPrinter.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "support/ToolOutput.h"
#include "support/WaitUntil.h"

namespace qgx::test {

namespace fs = std::filesystem;

bool HavePdfPrinter() { return RunTool("lpstat", {"-p", kPdfPrinter}).exitCode == 0; }

fs::path PdfPrinterFolder() {
  const char* dir = std::getenv("QGX_PDF_DIR");
  // An unset or empty variable falls back to the default folder.
  return dir != nullptr && *dir != '\0' ? fs::path(dir) : fs::path("/var/spool/cups-pdf/qgx");
}

fs::path WaitForPdfOfJob(int job, std::chrono::milliseconds timeout) {
  // Job 17 matches any file ending in "-job_17.pdf".
  const std::string suffix = "-job_" + std::to_string(job) + ".pdf";
  fs::path found;
  const bool done = WaitUntil(
      [&] {
        std::error_code ec;
        // With ec, a missing folder yields no entries instead of throwing, so the wait just tries
        // again.
        for (const auto& e : fs::directory_iterator(PdfPrinterFolder(), ec)) {
          if (!e.path().filename().string().ends_with(suffix)) continue;
          // cups-pdf writes the file in pieces; a PDF that pdfinfo cannot
          // read yet is still being written.
          if (RunTool("pdfinfo", {e.path().string()}).exitCode != 0) return false;
          found = e.path();
          return true;
        }
        return false;
      },
      timeout);
  // An empty path when the timeout passed first.
  return done ? found : fs::path();
}

}  // namespace qgx::test
