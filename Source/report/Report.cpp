/*
 * Report keeps the template, the bindings, the value callback and the last prepared pages in Impl.
 * Loading a template replaces it and drops the bindings and prepared pages. PrepareReport needs a
 * loaded template. Exports and Print need prepared pages and reach them through Prepared, which
 * raises when there are none.
 */
#include "report/Report.h"

#include <optional>

#include "report/CupsPrinter.h"
#include "report/PageRenderer.h"
#include "report/ReportError.h"
#include "report/ReportTemplate.h"
#include "report/TemplateText.h"

namespace qgx::report {

struct Report::Impl {
  GetValueEvent onGetValue;
  std::optional<ReportTemplate> report;
  std::vector<BandBinding> bindings;
  std::optional<PreparedReport> prepared;

  // Bindings point at bands of the current template, and the prepared pages point at its views, so
  // both are dropped before the template they refer to is replaced.
  void Replace(ReportTemplate loaded) {
    bindings.clear();
    prepared.reset();
    report = std::move(loaded);
  }

  const PreparedReport& Prepared() const {
    if (!prepared) throw EReportError("The report is not prepared");
    return *prepared;
  }
};

Report::Report() : FImpl(std::make_unique<Impl>()) {}
Report::~Report() = default;
Report::Report(Report&&) noexcept = default;
Report& Report::operator=(Report&&) noexcept = default;

void Report::SetOnGetValue(GetValueEvent onGetValue) { FImpl->onGetValue = std::move(onGetValue); }

void Report::LoadFromFile(const std::string& fileName) { FImpl->Replace(LoadTemplateFile(fileName)); }

void Report::LoadFromText(const std::string& text, const std::string& folder) {
  FImpl->Replace(LoadTemplateText(text, folder));
}

// The search takes the first master-data band of that name across all pages. Binding the same band
// again adds a second entry, which PrepareReport never uses because the first entry wins.
void Report::BindMasterData(const std::string& bandName, UserDataSet& dataSet) {
  if (FImpl->report) {
    for (const TemplatePage& page : FImpl->report->pages)
      for (const Band& band : page.bands)
        if (band.kind == BandKind::MasterData && SameName(band.name, bandName)) {
          FImpl->bindings.push_back({&band, &dataSet});
          return;
        }
  }
  throw EReportError("Master data band " + bandName + " not found");
}

void Report::PrepareReport() {
  // The old pages are dropped first, so a missing template or a raising callback leaves nothing
  // prepared instead of the previous run.
  FImpl->prepared.reset();
  if (!FImpl->report) throw EReportError("No template loaded");
  FImpl->prepared = qgx::report::PrepareReport(*FImpl->report, FImpl->bindings, FImpl->onGetValue);
}

int Report::PageCount() const { return FImpl->prepared ? static_cast<int>(FImpl->prepared->pages.size()) : 0; }

const std::vector<BarcodeFailure>& Report::BarcodeFailures() const {
  // The static empty list lets a reference be returned when nothing has been prepared.
  static const std::vector<BarcodeFailure> none;
  return FImpl->prepared ? FImpl->prepared->barcodeFailures : none;
}

std::string Report::ExportPdf() const { return RenderPdf(FImpl->Prepared()); }

void Report::ExportPng(int pageIndex, double dpi, const std::string& fileName) const {
  RenderPng(FImpl->Prepared(), pageIndex, dpi, fileName);
}

int Report::Print(const std::string& printerName, const std::string& jobTitle) const {
  const PreparedReport& prepared = FImpl->Prepared();
  if (prepared.pages.empty()) throw EReportError("The report has no pages to print");
  // One job has one paper: the first page's, as every page of our templates
  // has the same size.
  const PreparedPage& first = prepared.pages.front();
  // MediaForPage takes millimetres, so the page's template pixels are divided by kPixelsPerMm.
  return PrintPdf(printerName, jobTitle, RenderPdf(prepared),
                  MediaForPage(first.width / kPixelsPerMm, first.height / kPixelsPerMm));
}

std::vector<std::string> Report::Variables() const {
  std::vector<std::string> names;
  if (!FImpl->report) return names;
  for (const TemplatePage& page : FImpl->report->pages)
    for (const Band& band : page.bands)
      for (const View& view : band.views)
        for (const TextPart& part : view.text) {
          if (!part.variable) continue;
          bool seen = false;
          // The names are compared with SameName, so the first spelling in the file is kept and
          // later variants are skipped.
          for (const std::string& n : names) seen = seen || SameName(n, part.text);
          if (!seen) names.push_back(part.text);
        }
  return names;
}

}  // namespace qgx::report
