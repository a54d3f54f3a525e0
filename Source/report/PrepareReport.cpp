/*
 * Turns a loaded template and its bound data sets into prepared pages. PrepareReport walks each
 * page's master-data bands and steps each bound data set through its records. A PageRun opens
 * pages, places the header, band and footer views at a running vertical offset, and starts a new
 * page when needed. RecordValues caches the callback's answers, so each variable is asked once per
 * record, and NextRecord must run before each record is placed. Barcode views are encoded as they
 * are placed, and failures are listed with their page and record.
 */
#include "report/PreparedReport.h"

#include <map>

#include "platform/Text.h"
#include "report/TemplateText.h"

namespace qgx::report {
namespace {

// Values of the current record, asked for once each. Keys are lower-cased,
// since the template may write one variable in several spellings.
class RecordValues {
 public:
  explicit RecordValues(const GetValueEvent& getValue) : FGetValue(getValue) {}

  void NextRecord() { FValues.clear(); }

  // The first spelling asked for reaches the callback as written; later spellings that differ only
  // in case hit the cache. With no callback the value stays empty text. The returned reference
  // points into FValues and lasts only until the next NextRecord.
  const ReportValue& Get(const std::string& name) {
    std::string key = platform::LowerCase(name);
    auto it = FValues.find(key);
    if (it != FValues.end()) return it->second;
    ReportValue value = std::string();
    if (FGetValue) FGetValue(name, value);
    return FValues.emplace(std::move(key), std::move(value)).first->second;
  }

 private:
  const GetValueEvent& FGetValue;
  std::map<std::string, ReportValue> FValues;
};

// Joins the view's parts in order and formats variables with the view's displayFormat, so the
// parts "No. " and a variable holding 42 give "No. 42".
std::string ViewText(const View& view, RecordValues& values) {
  std::string text;
  for (const TextPart& part : view.text)
    text += part.variable ? FormatValue(values.Get(part.text), view.displayFormat) : part.text;
  return text;
}

class PageRun {
 public:
  PageRun(const TemplatePage& page, PreparedReport& out, RecordValues& values)
      : FPage(page), FOut(out), FValues(values) {
    // When a page has several header or footer bands, the last one of each kind is used.
    for (const Band& band : page.bands) {
      if (band.kind == BandKind::PageHeader) FHeader = &band;
      if (band.kind == BandKind::PageFooter) FFooter = &band;
    }
  }

  void Begin() {
    FOut.pages.push_back({FPage.paperWidth, FPage.paperHeight, FPage.printerResolution, {}});
    FTop = FPage.topMargin;
    FBandsOnPage = 0;
    if (FHeader) Place(*FHeader);
  }

  // The footer is pinned to the bottom limit however full the page is. Header and footer variables
  // come from whichever record is current when they are placed.
  void End() {
    if (FFooter) {
      FTop = BottomLimit();
      Place(*FFooter);
    }
  }

  void Master(const Band& band, int record) {
    const bool wantsPage = band.startNewPage && record > 0;
    const bool overflows = FTop + band.height > BottomLimit();
    // A page breaks only once it already holds a master band, so a band taller than the page is
    // placed once instead of opening empty pages. For example, with a limit of 900, FTop 850 and a
    // band 80 high, 930 exceeds 900 and a new page begins. StartNewPage is ignored for record 0.
    if (FBandsOnPage > 0 && (wantsPage || overflows)) {
      End();
      Begin();
    }
    FRecord = record;
    Place(band);
    FRecord = -1;
    ++FBandsOnPage;
  }

 private:
  // This is the lowest point a master band may reach: paper height minus the bottom margin and the
  // footer height. For example, 1000 - 40 - 60 gives 900.
  double BottomLimit() const { return FPage.paperHeight - FPage.bottomMargin - (FFooter ? FFooter->height : 0); }

  void Place(const Band& band) {
    std::vector<PlacedView>& views = FOut.pages.back().views;
    for (const View& view : band.views) {
      PlacedView placed{&view, FPage.leftMargin + view.left, FTop + view.top, {}, {}};
      if (view.kind == ViewKind::Memo || view.kind == ViewKind::Barcode) placed.text = ViewText(view, FValues);
      if (view.kind == ViewKind::Barcode) Encode(placed);
      views.push_back(std::move(placed));
    }
    FTop += band.height;
  }

  // A symbol that its symbology cannot carry, or that its box does not
  // hold at the smallest module a scanner reads from a print, is left out
  // and listed.
  void Encode(PlacedView& placed) {
    // Empty text leaves the view with no bars and lists no failure.
    if (placed.text.empty()) return;
    const View& view = *placed.view;
    std::string error;
    placed.bars = EncodeBarcode(view.barType, placed.text, error);
    if (placed.bars) {
      // A view turned by 90 or 270 degrees lays its bars along its height, so the height is the
      // room across the symbol.
      const double across = view.rotation == 90 || view.rotation == 270 ? view.height : view.width;
      error = ModuleShortfall(*placed.bars, across, FPage.printerResolution);
      if (error.empty()) return;
      placed.bars.reset();
    }
    // The variable is named only when the view's whole text is a single variable.
    const std::string variable = view.text.size() == 1 && view.text[0].variable ? view.text[0].text : std::string();
    // pages.size() - 1 is the page being filled. The record is -1 for header and footer bands.
    FOut.barcodeFailures.push_back(
        {static_cast<int>(FOut.pages.size()) - 1, FRecord, view.name, variable, placed.text, error});
  }

  const TemplatePage& FPage;
  PreparedReport& FOut;
  RecordValues& FValues;
  const Band* FHeader = nullptr;
  const Band* FFooter = nullptr;
  double FTop = 0;
  int FBandsOnPage = 0;
  int FRecord = -1;  // of the master data band being placed
};

UserDataSet* BoundDataSet(const Band& band, const std::vector<BandBinding>& bindings) {
  // When a band is bound more than once, the earliest binding wins.
  for (const BandBinding& b : bindings)
    if (b.band == &band) return b.dataSet;
  return nullptr;
}

}  // namespace

PreparedReport PrepareReport(const ReportTemplate& report, const std::vector<BandBinding>& bindings,
                             const GetValueEvent& getValue) {
  PreparedReport out;
  out.pictureFolder = report.folder;
  RecordValues values(getValue);
  for (const TemplatePage& page : report.pages) {
    PageRun run(page, out, values);
    // A page whose bands print no record never opens, so it yields no page, header or footer.
    bool begun = false;
    for (const Band& band : page.bands) {
      if (band.kind != BandKind::MasterData) continue;
      UserDataSet* dataSet = BoundDataSet(band, bindings);
      if (!dataSet) continue;
      // Each master band runs through all its records before the next band starts. A data set with
      // RangeEndCount 0 prints nothing. If the callback raises, the data set stays on that record.
      for (int rec = 0; rec < dataSet->RangeEndCount; ++rec) {
        dataSet->SetRecNo(rec);
        values.NextRecord();
        if (!begun) {
          run.Begin();
          begun = true;
        }
        run.Master(band, rec);
      }
      dataSet->SetRecNo(0);
    }
    if (begun) run.End();
  }
  return out;
}

}  // namespace qgx::report
