// The four shipped templates as a reader gets them back, filled with the
// gateway's values of an everyday waybill and of the longest values the
// fields take: every barcode of every copy reads from a black-and-white
// rendering at the resolution of the template's printer (203 dpi for the
// label, 300 for the A4 sheets), and every word lies whole inside the box
// that shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "SampleWaybill.h"
#include "foundation/API_Common.h"
#include "gateway/WaybillReportValues.h"
#include "report/Report.h"
#include "report/ReportTemplate.h"
#include "support/FileText.h"
#include "support/PdfReadBack.h"
#include "support/TempDir.h"

namespace qgx::gateway::test {
namespace {

using qgx::test::PdfBox;

struct Shipped {
  const char* file;
  double dpi;
  friend void PrintTo(const Shipped& s, std::ostream* os) { *os << s.file; }
};

class ShippedTemplatesReadBack : public ::testing::TestWithParam<Shipped> {
 protected:
  // The page of one waybill as the engine's PDF.
  std::string Print(const TWayBillPage& page, const std::string& name) {
    const TWayBillPage* p = &page;
    report::Report report;
    report.SetOnGetValue(
        [&](const std::string& var, report::ReportValue& value) { WaybillReportValue(*p, var, value, common_); });
    report.LoadFromFile(Template());
    report::UserDataSet data("WaybillDataSet", 1);
    report.BindMasterData("Masterdata1", data);
    report.PrepareReport();
    EXPECT_TRUE(report.BarcodeFailures().empty());
    const std::string pdf = dir_ / (name + ".pdf");
    qgx::test::WriteFile(pdf, report.ExportPdf());
    return pdf;
  }

  std::string Template() const { return std::string(QGX_DIST_DIR) + "/" + GetParam().file; }

  // A view's box on the page, in points; the band starts at the top margin.
  static PdfBox Box(const report::TemplatePage& page, const report::View& v) {
    const double x = page.leftMargin + v.left, y = page.topMargin + v.top;
    return {x * 0.75, y * 0.75, (x + v.width) * 0.75, (y + v.height) * 0.75};
  }

  std::string Value(const TWayBillPage& page, const std::string& variable) const {
    report::ReportValue value = std::string();
    WaybillReportValue(page, variable, value, common_);
    return report::ValueText(value);
  }

  qgx::test::TempDir dir_;
  TAPI_Common common_;
};

TEST_P(ShippedTemplatesReadBack, EveryBarcodeReadsAndNoGlyphIsCut) {
  const report::ReportTemplate shipped = report::LoadTemplateFile(Template());
  const report::TemplatePage& page = shipped.pages.at(0);
  EXPECT_EQ(page.printerResolution, GetParam().dpi);
  const report::Band& band = page.bands.at(0);
  const std::unique_ptr<TWayBillPage> waybills[] = {tools::SampleWaybill(), tools::LongestWaybill()};
  for (const auto& waybill : waybills) {
    SCOPED_TRACE(waybill->Order_No());
    const std::string pdf = Print(*waybill, "page");
    std::vector<PdfBox> memos, windows;
    std::vector<std::string> names, expected;
    for (const report::View& v : band.views) {
      if (v.kind == report::ViewKind::Memo && !v.text.empty()) memos.push_back(Box(page, v));
      if (v.kind != report::ViewKind::Barcode) continue;
      // The box and a little around it, as a scanner's window.
      PdfBox around = Box(page, v);
      around.left -= 3, around.top -= 3, around.right += 3, around.bottom += 3;
      windows.push_back(around);
      const std::string symbology = v.barType == report::BarcodeType::Code39 ? "CODE-39:" : "CODE-128:";
      names.push_back(v.name);
      expected.push_back(symbology + Value(*waybill, v.text.at(0).text) + "\n");
    }
    EXPECT_GE(windows.size(), 4u);
    const std::vector<std::string> scans = qgx::test::ScanMono(pdf, 1, GetParam().dpi, windows, dir_ / "scan");
    for (std::size_t i = 0; i < windows.size(); ++i)
      EXPECT_EQ(scans[i], expected[i]) << names[i];
    const std::vector<qgx::test::PdfWord> words = qgx::test::PdfWords(pdf, 1);
    EXPECT_GT(words.size(), 40u);
    for (const qgx::test::PdfWord& w : words) {
      // The word belongs to the smallest box its middle lies in.
      const double x = (w.box.left + w.box.right) / 2, y = (w.box.top + w.box.bottom) / 2;
      const PdfBox* owner = nullptr;
      for (const PdfBox& m : memos)
        if (m.HoldsPoint(x, y) &&
            (!owner || (m.right - m.left) * (m.bottom - m.top) < (owner->right - owner->left) * (owner->bottom - owner->top)))
          owner = &m;
      ASSERT_NE(owner, nullptr) << w.text << " lies in no box";
      EXPECT_TRUE(owner->Holds(w.box, 0.3)) << w.text << " reaches out of its box";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(All, ShippedTemplatesReadBack,
                         ::testing::Values(Shipped{"waybill_label.fr3", 203}, Shipped{"waybill_a4_1.fr3", 300},
                                           Shipped{"waybill_a4_2.fr3", 300}, Shipped{"waybill_a4_3copy.fr3", 300}),
                         [](const ::testing::TestParamInfo<Shipped>& param) {
                           const std::string name = param.param.file;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace qgx::gateway::test
