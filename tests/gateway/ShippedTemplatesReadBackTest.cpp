// The four shipped templates as a reader gets them back, filled with the
// gateway's values of an everyday waybill, of the longest values the fields
// take and of the order numbers shops use: every barcode of every copy
// reads from a black-and-white rendering without anti-aliasing at the
// resolution of the template's printer (203 dpi for the label, 300 for the
// A4 sheets), from the engine's PDF, from what the CUPS queue of the PDF
// printer wrote, by either rule a printer fills its dots by, and after the
// page moved by any part of a dot; and every word lies whole inside the box
// that shows it. A barcode its box cannot hold at two dots a module is left
// empty and listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <vector>

#include "SampleWaybill.h"
#include "foundation/base/API_Common.h"
#include "gateway/print/WaybillReportValues.h"
#include "report/Report.h"
#include "report/ReportTemplate.h"
#include "support/FileText.h"
#include "support/PdfPrinter.h"
#include "support/PdfReadBack.h"
#include "support/Requires.h"
#include "support/TempDir.h"
#include "support/ToolOutput.h"

namespace qgx::gateway::test {
namespace {

using qgx::test::DotRule;
using qgx::test::PdfBox;
using namespace std::chrono_literals;

struct Shipped {
  const char* file;
  double dpi;
  // The barcode (by its variable) that the longest waybill's value does not
  // fit at two dots a module, or nullptr.
  const char* uncarriableWhenLongest;
  friend void PrintTo(const Shipped& s, std::ostream* os) { *os << s.file; }
};

// One barcode of the template: the box a scanner looks into and what it
// must read there on each page.
struct Symbol {
  std::string view, variable;
  report::BarcodeType type;
  PdfBox window;
};

// Order numbers as web shops and shippers write them, up to the 20
// letters, figures and hyphens every template carries as a barcode.
const char* const kShopOrderNumbers[] = {"123-4567890-1234567", "SHP-202401-12345", "ORD20240103-0001",
                                         "ORD20261216-00000001", "A1B2C3D4E5F6G"};

// The everyday waybill, the longest, and the everyday one with each shop's
// order number.
std::vector<std::unique_ptr<TWayBillPage>> Waybills() {
  std::vector<std::unique_ptr<TWayBillPage>> waybills;
  waybills.push_back(tools::SampleWaybill());
  waybills.push_back(tools::LongestWaybill());
  for (const char* order : kShopOrderNumbers) {
    waybills.push_back(tools::SampleWaybill());
    waybills.back()->set_Order_No(order);
  }
  return waybills;
}

class ShippedTemplatesReadBack : public ::testing::TestWithParam<Shipped> {
 protected:
  ShippedTemplatesReadBack() : shipped_(report::LoadTemplateFile(Template())), waybills_(Waybills()) {}

  void SetUp() override {
    const report::TemplatePage& page = shipped_.pages.at(0);
    ASSERT_EQ(page.printerResolution, GetParam().dpi);
    for (const report::View& v : page.bands.at(0).views) {
      if (v.kind != report::ViewKind::Barcode) continue;
      // The box and a little around it, as a scanner's window.
      PdfBox around = Box(page, v);
      around.left -= 3, around.top -= 3, around.right += 3, around.bottom += 3;
      symbols_.push_back({v.name, v.text.at(0).text, v.barType, around});
    }
    ASSERT_GE(symbols_.size(), 4u);
    report_.SetOnGetValue([this](const std::string& var, report::ReportValue& value) {
      WaybillReportValue(*waybills_[data_.RecNo()], var, value, common_);
    });
    report_.LoadFromFile(Template());
    report_.BindMasterData("Masterdata1", data_);
    report_.PrepareReport();
    ASSERT_EQ(report_.PageCount(), Pages());
  }

  void TearDown() override {
    // QGX_TEST_KEEP_PDF keeps the printed file for a look.
    if (!printed_.empty() && !std::getenv("QGX_TEST_KEEP_PDF")) std::filesystem::remove(printed_);
  }

  std::string Template() const { return std::string(QGX_DIST_DIR) + "/" + GetParam().file; }
  int Pages() const { return static_cast<int>(waybills_.size()); }

  // A view's box on the page, in points; the band starts at the top margin.
  static PdfBox Box(const report::TemplatePage& page, const report::View& v) {
    const double x = page.leftMargin + v.left, y = page.topMargin + v.top;
    return {x * 0.75, y * 0.75, (x + v.width) * 0.75, (y + v.height) * 0.75};
  }

  bool Uncarriable(int page, const Symbol& s) const {
    return page == 1 && GetParam().uncarriableWhenLongest && s.variable == GetParam().uncarriableWhenLongest;
  }

  // What a scanner must read from the symbol on page (from 0): its value,
  // or nothing where the box was left empty.
  std::string Expected(int page, const Symbol& s) const {
    if (Uncarriable(page, s)) return "";
    report::ReportValue value = std::string();
    WaybillReportValue(*waybills_[page], s.variable, value, common_);
    return (s.type == report::BarcodeType::Code39 ? "CODE-39:" : "CODE-128:") + report::ValueText(value) + "\n";
  }

  std::vector<PdfBox> Windows() const {
    std::vector<PdfBox> windows;
    for (const Symbol& s : symbols_) windows.push_back(s.window);
    return windows;
  }

  // Every barcode of every page of pdf, black and white at the printer's
  // resolution.
  void ExpectEveryBarcodeReads(const std::string& pdf) {
    const std::vector<PdfBox> windows = Windows();
    for (int page = 0; page < Pages(); ++page) {
      SCOPED_TRACE(waybills_[page]->Order_No());
      const std::vector<std::string> scans =
          qgx::test::ScanMono(pdf, page + 1, GetParam().dpi, windows, dir_ / ("scan" + std::to_string(page)));
      for (std::size_t i = 0; i < symbols_.size(); ++i)
        EXPECT_EQ(scans[i], Expected(page, symbols_[i])) << symbols_[i].view << " [" << symbols_[i].variable << "]";
    }
  }

  // Every barcode of every page that the CUPS queue wrote, rendered by rule
  // at the printer's resolution where the page lies and moved by a quarter,
  // a half and three quarters of a dot.
  void ExpectEveryBarcodeReadsFromThePrint(DotRule rule) {
    QGX_REQUIRE_INSTALLED(qgx::test::HavePdfPrinter(), "the PDF printer QGX_PDF (scripts/test-services.sh start)");
    QGX_REQUIRE_INSTALLED(qgx::test::RunTool("gs", {"--version"}).exitCode == 0, "Ghostscript");
    const int job = report_.Print(qgx::test::kPdfPrinter, std::string("fill rule ") + GetParam().file);
    printed_ = qgx::test::WaitForPdfOfJob(job, 120s);
    ASSERT_FALSE(printed_.empty()) << "no PDF of job " << job << " in " << qgx::test::PdfPrinterFolder();
    for (const double shift : {0.0, 0.25, 0.5, 0.75}) {
      SCOPED_TRACE("moved by " + std::to_string(shift) + " dot");
      const std::vector<std::vector<std::string>> scans =
          qgx::test::ScanMonoPages(printed_, GetParam().dpi, rule, shift, Windows(), dir_ / "scan");
      ASSERT_EQ(scans.size(), static_cast<std::size_t>(Pages()));
      for (int page = 0; page < Pages(); ++page)
        for (std::size_t i = 0; i < symbols_.size(); ++i)
          EXPECT_EQ(scans[page][i], Expected(page, symbols_[i]))
              << waybills_[page]->Order_No() << " " << symbols_[i].view << " [" << symbols_[i].variable << "]";
    }
  }

  report::ReportTemplate shipped_;
  const std::vector<std::unique_ptr<TWayBillPage>> waybills_;
  std::vector<Symbol> symbols_;
  TAPI_Common common_;
  report::UserDataSet data_{"WaybillDataSet", static_cast<int>(std::size(kShopOrderNumbers)) + 2};
  report::Report report_;
  qgx::test::TempDir dir_;
  std::filesystem::path printed_;
};

TEST_P(ShippedTemplatesReadBack, EveryBarcodeReadsAndNoGlyphIsCut) {
  // The longest order number got one dot a module on the label, which no
  // print read back, and was drawn all the same.
  std::vector<std::string> left;
  for (const report::BarcodeFailure& f : report_.BarcodeFailures()) left.push_back(std::to_string(f.page) + f.variable);
  std::vector<std::string> expectedLeft;
  if (GetParam().uncarriableWhenLongest) expectedLeft.push_back(std::string("1") + GetParam().uncarriableWhenLongest);
  EXPECT_EQ(left, expectedLeft);

  const std::string pdf = dir_ / "page.pdf";
  qgx::test::WriteFile(pdf, report_.ExportPdf());
  ExpectEveryBarcodeReads(pdf);

  const report::TemplatePage& page = shipped_.pages.at(0);
  std::vector<PdfBox> memos;
  for (const report::View& v : page.bands.at(0).views)
    if (v.kind == report::ViewKind::Memo && !v.text.empty()) memos.push_back(Box(page, v));
  for (int p = 1; p <= Pages(); ++p) {
    const std::vector<qgx::test::PdfWord> words = qgx::test::PdfWords(pdf, p);
    EXPECT_GT(words.size(), 40u);
    for (const qgx::test::PdfWord& w : words) {
      // The word belongs to the smallest box its middle lies in.
      const double x = (w.box.left + w.box.right) / 2, y = (w.box.top + w.box.bottom) / 2;
      const PdfBox* owner = nullptr;
      for (const PdfBox& m : memos)
        if (m.HoldsPoint(x, y) && (!owner || (m.right - m.left) * (m.bottom - m.top) <
                                                 (owner->right - owner->left) * (owner->bottom - owner->top)))
          owner = &m;
      ASSERT_NE(owner, nullptr) << w.text << " lies in no box";
      EXPECT_TRUE(owner->Holds(w.box, 0.3)) << w.text << " reaches out of its box";
    }
  }
}

// The queue of the PDF printer gives its media in whole points, as printer
// drivers do: a page a part of a point larger was centred on it, and the
// customer code (Code 39, one or two dots a module) printed as a black block.
TEST_P(ShippedTemplatesReadBack, EveryBarcodeReadsFromWhatTheCupsQueueWrote) {
  QGX_REQUIRE_INSTALLED(qgx::test::HavePdfPrinter(), "the PDF printer QGX_PDF (scripts/test-services.sh start)");
  const int job = report_.Print(qgx::test::kPdfPrinter, std::string("read back ") + GetParam().file);
  printed_ = qgx::test::WaitForPdfOfJob(job, 120s);
  ASSERT_FALSE(printed_.empty()) << "no PDF of job " << job << " in " << qgx::test::PdfPrinterFolder();
  ExpectEveryBarcodeReads(printed_);
}

// A queue whose media is not the page's size moves the page by a part of a
// dot; a printer that blackens every dot a bar touches then widened every
// bar by a dot and narrowed every space by one.
TEST_P(ShippedTemplatesReadBack, EveryBarcodeReadsAfterThePageMovesByAPartOfADot) {
  QGX_REQUIRE_INSTALLED(qgx::test::RunTool("gs", {"--version"}).exitCode == 0, "Ghostscript");
  const std::string pdf = dir_ / "page.pdf";
  qgx::test::WriteFile(pdf, report_.ExportPdf());
  const double dot = 72 / GetParam().dpi;
  // Not half a dot itself: there every edge lies on the border of two dots,
  // and the last digit of each figure in the PDF decides on which side.
  for (const double part : {0.25, 0.45, 0.65, 0.85}) {
    SCOPED_TRACE("moved by " + std::to_string(part) + " dot");
    const std::string moved = dir_ / "moved.pdf";
    ASSERT_TRUE(qgx::test::ShiftPdf(pdf, part * dot, part * dot, moved));
    ExpectEveryBarcodeReads(moved);
  }
}

// Bars drawn half a dot inside their dots put every edge on a dot's centre:
// a printer that blackens the dots whose centre a bar covers lost some bars'
// edge dots and kept others', and read the label's order number and routing
// code nowhere; one that blackens every dot a bar touches did the same with
// the page moved by half a dot.
TEST_P(ShippedTemplatesReadBack, EveryBarcodeReadsFromThePrintWhenDotsFillByTheirCentre) {
  ExpectEveryBarcodeReadsFromThePrint(DotRule::Centre);
}

TEST_P(ShippedTemplatesReadBack, EveryBarcodeReadsFromThePrintWhenDotsFillWhereverTouched) {
  ExpectEveryBarcodeReadsFromThePrint(DotRule::Touch);
}

INSTANTIATE_TEST_SUITE_P(All, ShippedTemplatesReadBack,
                         ::testing::Values(Shipped{"waybill_label.fr3", 203, "order_no_barcode"},
                                           Shipped{"waybill_a4_1.fr3", 300, nullptr},
                                           Shipped{"waybill_a4_2.fr3", 300, nullptr},
                                           Shipped{"waybill_a4_3copy.fr3", 300, nullptr}),
                         [](const ::testing::TestParamInfo<Shipped>& param) {
                           const std::string name = param.param.file;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace qgx::gateway::test
