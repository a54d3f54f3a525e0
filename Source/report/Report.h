// Report: the report engine as a program that prints sees it. Load a .fr3
// template, bind its master-data band to a data set, set the value
// callback, prepare, then print on a CUPS destination or export the pages
// as PDF or as pictures. Nothing opens a window.
//
//   qgx::report::UserDataSet data("WaybillDataSet", pages.Count());
//   qgx::report::Report report;
//   report.SetOnGetValue([&](const std::string& name, qgx::report::ReportValue& v) {
//     ... pages[data.RecNo()] ...
//   });
//   report.LoadFromFile(folder + "/waybill_label.fr3");
//   report.BindMasterData("Masterdata1", data);
//   report.PrepareReport();
//   report.Print("PDF", "waybills");
//
// A Report belongs to one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "report/PreparedReport.h"
#include "report/ReportValue.h"
#include "report/UserDataSet.h"

namespace qgx::report {

class Report {
 public:
  Report();
  ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;
  Report(Report&&) noexcept;
  Report& operator=(Report&&) noexcept;

  // Asked for each variable the printed bands use, once per record, while
  // the report is prepared.
  void SetOnGetValue(GetValueEvent onGetValue);

  // Replaces the template (and drops bindings and prepared pages). Raises
  // EReportError when the file does not load.
  void LoadFromFile(const std::string& fileName);
  // The same from the template's text; pictures are looked up in folder.
  void LoadFromText(const std::string& text, const std::string& folder);

  // Binds the master-data band named bandName (letter case ignored) to
  // dataSet, which must live until the report is prepared. Raises
  // EReportError when the template has no master-data band of that name.
  void BindMasterData(const std::string& bandName, UserDataSet& dataSet);

  // Runs the data sets' records through the bands. A failure of the value
  // callback passes on and leaves no prepared pages.
  void PrepareReport();

  // Pages of the last PrepareReport.
  int PageCount() const;
  // The barcodes of the last PrepareReport whose symbology could not carry
  // their text, or whose box could not hold the symbol at kMinModuleDots
  // printer dots a module, in page order; each is drawn empty.
  const std::vector<BarcodeFailure>& BarcodeFailures() const;
  // The prepared pages as a PDF document.
  std::string ExportPdf() const;
  // One prepared page (from 0) as a PNG picture at dpi dots per inch.
  void ExportPng(int pageIndex, double dpi, const std::string& fileName) const;
  // Prints the prepared pages as one job of one copy on the CUPS
  // destination printerName (the default one when empty), on paper of the
  // template's page size (MediaForPage); returns the job id. Raises EReportError when there is nothing prepared, no
  // such destination, or the job is refused.
  int Print(const std::string& printerName, const std::string& jobTitle) const;

  // The variables the loaded template uses, each once, in the order of the
  // file.
  std::vector<std::string> Variables() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> FImpl;
};

}  // namespace qgx::report
