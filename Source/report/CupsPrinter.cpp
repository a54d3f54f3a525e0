/*
 * Sends a PDF to a CUPS destination as one job and builds the media name for a page size. PrintPdf
 * looks the destination up and creates the job with its options. It then streams the document in
 * one write and finishes it. Each CUPS step must succeed before the next, and a failure while
 * starting or sending the document cancels the job before EReportError is raised with CUPS's last
 * error text.
 */
#include "report/CupsPrinter.h"

#include <cups/cups.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "report/ReportError.h"

namespace qgx::report {
namespace {

struct DestDeleter {
  void operator()(cups_dest_t* d) const { cupsFreeDests(1, d); }
};

// Owns the option array that cupsAddOption grows; copying is deleted so that the array is freed
// exactly once.
class Options {
 public:
  Options() = default;
  ~Options() { cupsFreeOptions(FCount, FOptions); }
  Options(const Options&) = delete;
  Options& operator=(const Options&) = delete;
  void Add(const char* name, const char* value) { FCount = cupsAddOption(name, value, FCount, &FOptions); }
  int Count() const { return FCount; }
  cups_option_t* Get() const { return FOptions; }

 private:
  int FCount = 0;
  cups_option_t* FOptions = nullptr;
};

// A length in millimetres as CUPS reads it: up to two decimals, no
// trailing zeros ("100", "62.5").
std::string Millimetres(double mm) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", mm);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

[[noreturn]] void Fail(const std::string& what) { throw EReportError(what + ": " + cupsLastErrorString()); }

}  // namespace

std::string MediaForPage(double widthMm, double heightMm) {
  // Each side is allowed half a millimetre, and only upright A4 matches: a landscape 297 x 210
  // page gets a custom size.
  if (std::abs(widthMm - 210) < 0.5 && std::abs(heightMm - 297) < 0.5) return "A4";
  return "Custom." + Millimetres(widthMm) + "x" + Millimetres(heightMm) + "mm";
}

int PrintPdf(const std::string& printerName, const std::string& jobTitle, std::string_view pdf,
             const std::string& media) {
  std::unique_ptr<cups_dest_t, DestDeleter> dest(
      cupsGetNamedDest(CUPS_HTTP_DEFAULT, printerName.empty() ? nullptr : printerName.c_str(), nullptr));
  if (!dest) {
    if (printerName.empty()) throw EReportError("No default printer");
    throw EReportError("Printer " + printerName + " not found");
  }
  // Copying the resolved name means an empty printerName still sends every later call to the
  // default destination by its own name.
  const std::string name = dest->name;
  Options options;
  options.Add(CUPS_COPIES, "1");
  if (!media.empty()) options.Add(CUPS_MEDIA, media.c_str());
  const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.c_str(), jobTitle.c_str(), options.Count(), options.Get());
  if (job == 0) Fail("Printer " + name + " refused the job");
  if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.c_str(), job, jobTitle.c_str(), CUPS_FORMAT_PDF, 1) !=
      HTTP_STATUS_CONTINUE) {
    cupsCancelJob2(CUPS_HTTP_DEFAULT, name.c_str(), job, 0);
    Fail("Printer " + name + " refused the document");
  }
  if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.data(), pdf.size()) != HTTP_STATUS_CONTINUE) {
    cupsFinishDocument(CUPS_HTTP_DEFAULT, name.c_str());
    cupsCancelJob2(CUPS_HTTP_DEFAULT, name.c_str(), job, 0);
    Fail("Cannot send the document to printer " + name);
  }
  // Any IPP status above the successful range counts as refusal.
  if (cupsFinishDocument(CUPS_HTTP_DEFAULT, name.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE)
    Fail("Printer " + name + " did not take the document");
  return job;
}

}  // namespace qgx::report
