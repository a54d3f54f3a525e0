/*
 * Tests that the report engine loads template XML into pages, bands and views, rejects templates
 * it cannot load, binds a master band to a data set, and prepares one or more pages from the data
 * set's records. TemplateText builds a one-page template whose master band takes its StartNewPage
 * flag and views from the caller. LoadedReport turns that text into a Report. Each test then binds
 * data, sets the value callback and calls PrepareReport before it reads the page count or the
 * variables that were asked for.
 */
#include "report/Report.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "report/ReportError.h"
#include "report/ReportTemplate.h"
#include "support/FileText.h"
#include "support/TempDir.h"
#include "support/ToolOutput.h"

namespace qgx::report {
namespace {

// A 100 x 50 mm page holding a header, a master band of 20 mm (each record
// on a page of its own when startNewPage) and a footer.
std::string TemplateText(bool startNewPage, const std::string& views) {
  // The flag becomes the literal "True" or "False" in the StartNewPage attribute, and views is
  // spliced in raw as the master band's children, so an empty views gives a band with no views.
  return R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.0">
  <TfrxDataPage Name="Data"/>
  <TfrxReportPage Name="Page1" PaperWidth="100" PaperHeight="50" LeftMargin="5" TopMargin="5" RightMargin="5" BottomMargin="5">
    <TfrxPageHeader Name="PageHeader1" Height="18.9">
      <TfrxMemoView Name="Head" Left="0" Top="0" Width="200" Height="18.9" Text="Head [title]"/>
    </TfrxPageHeader>
    <TfrxMasterData Name="Masterdata1" Height="75.59" DataSetName="WaybillDataSet" StartNewPage=")" +
         std::string(startNewPage ? "True" : "False") + R"(">)" + views + R"(
    </TfrxMasterData>
    <TfrxPageFooter Name="PageFooter1" Height="18.9">
      <TfrxLineView Name="Line1" Left="0" Top="0" Width="300" Height="0" Frame.Width="2"/>
    </TfrxPageFooter>
  </TfrxReportPage>
</TfrxReport>)";
}

// Memo1 names the same variable in two letter cases, which the Variables test expects to collapse
// into one entry. Memo3 has a numeric display format.
const char* const kMemoViews = R"(
      <TfrxMemoView Name="Memo1" Left="10" Top="5" Width="200" Height="30" Font.Name="Noto Sans CJK TC" Font.Height="-16" Font.Style="1" HAlign="haCenter" Frame.Typ="15" Text="No. [Tracking_Number] [TRACKING_NUMBER]"/>
      <TfrxMemoView Name="Memo2" Left="10" Top="40" Width="200" Height="30" Rotation="90" Text="[receiver_name]"/>
      <TfrxMemoView Name="Memo3" Left="220" Top="5" Width="40" Height="30" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2d" Text="[month]"/>)";

// Loads with an empty second argument, as the direct LoadTemplateText calls below do too.
Report LoadedReport(const std::string& text) {
  Report report;
  report.LoadFromText(text, "");
  return report;
}

TEST(Report, LoadsPageSizeMarginsBandsAndViewAttributes) {
  const ReportTemplate t = LoadTemplateText(TemplateText(true, kMemoViews), "");
  ASSERT_EQ(t.pages.size(), 1u);
  const TemplatePage& page = t.pages[0];
  // Sizes come back in pixels, so 100 mm of paper reads as 100 * kPixelsPerMm.
  EXPECT_NEAR(page.paperWidth, 100 * kPixelsPerMm, 1e-6);
  EXPECT_NEAR(page.paperHeight, 50 * kPixelsPerMm, 1e-6);
  EXPECT_NEAR(page.leftMargin, 5 * kPixelsPerMm, 1e-6);
  // No PrinterResolution: barcodes in dots of an office printer.
  EXPECT_EQ(page.printerResolution, 300);
  // Bands stay in document order: header, master data, footer.
  ASSERT_EQ(page.bands.size(), 3u);
  EXPECT_EQ(page.bands[0].kind, BandKind::PageHeader);
  const Band& master = page.bands[1];
  EXPECT_EQ(master.kind, BandKind::MasterData);
  EXPECT_EQ(master.dataSetName, "WaybillDataSet");
  EXPECT_TRUE(master.startNewPage);
  ASSERT_EQ(master.views.size(), 3u);
  const View& memo = master.views[0];
  // A negative Font.Height of -16 is stored as a pixel height of 16, and Font.Style 1 reads as
  // bold.
  EXPECT_EQ(memo.font.pixelHeight, 16);
  EXPECT_TRUE(memo.font.bold);
  EXPECT_EQ(memo.hAlign, HAlign::Center);
  // Frame.Typ is kept as the raw number of sides, here 15.
  EXPECT_EQ(memo.frame.sides, 15u);
  EXPECT_EQ(master.views[1].rotation, 90);
  EXPECT_TRUE(master.views[2].displayFormat.numeric);
  EXPECT_EQ(page.bands[2].views[0].kind, ViewKind::Line);

  // Landscape turns a page given upright.
  std::string landscape = TemplateText(false, "");
  // 33 is the length of the matched text PaperWidth="100" PaperHeight="50". The upright 50 x 100
  // page with poLandscape must load as 100 mm wide.
  landscape.replace(landscape.find("PaperWidth=\"100\" PaperHeight=\"50\""), 33,
                    "PaperWidth=\"50\" PaperHeight=\"100\" Orientation=\"poLandscape\"");
  EXPECT_NEAR(LoadTemplateText(landscape, "").pages[0].paperWidth, 100 * kPixelsPerMm, 1e-6);
}

TEST(Report, TemplatesThatDoNotLoadRaise) {
  Report report;
  // Each line covers one failure: XML that is not well formed, a wrong root, a root without a
  // page, an unsupported view kind, an unknown barcode type, a picture linked outside its folder,
  // and a missing file. All of them raise EReportError.
  EXPECT_THROW(report.LoadFromText("<not closed", ""), EReportError);
  EXPECT_THROW(report.LoadFromText("<Other/>", ""), EReportError);
  EXPECT_THROW(report.LoadFromText("<TfrxReport/>", ""), EReportError);
  EXPECT_THROW(report.LoadFromText(TemplateText(false, R"(<TfrxChartView Name="C"/>)"), ""), EReportError);
  EXPECT_THROW(report.LoadFromText(TemplateText(false, R"(<TfrxBarCodeView Name="B" BarType="bcNoSuch"/>)"), ""),
               EReportError);
  EXPECT_THROW(report.LoadFromText(TemplateText(false, R"(<TfrxPictureView Name="P" FileLink="../x.png"/>)"), ""),
               EReportError);
  EXPECT_THROW(report.LoadFromFile("/nonexistent/waybill_label.fr3"), EReportError);
}

TEST(Report, MasterBandBindsByNameIgnoringCase) {
  Report report = LoadedReport(TemplateText(true, kMemoViews));
  UserDataSet data("WaybillDataSet", 1);
  // Band names match regardless of letter case. An unknown name raises.
  EXPECT_NO_THROW(report.BindMasterData("MASTERDATA1", data));
  EXPECT_THROW(report.BindMasterData("Masterdata2", data), EReportError);
  // A header band is no master-data band.
  EXPECT_THROW(report.BindMasterData("PageHeader1", data), EReportError);
}

TEST(Report, AsksEachUsedVariableOncePerRecordAndPagesPerRecord) {
  Report report = LoadedReport(TemplateText(true, kMemoViews));
  UserDataSet data("WaybillDataSet", 3);
  report.BindMasterData("Masterdata1", data);
  std::vector<std::string> asked;
  // Each call is logged as "record:name". Only Tracking_Number and month get a value, and the
  // other variables are left as the callback received them.
  report.SetOnGetValue([&](const std::string& name, ReportValue& value) {
    asked.push_back(std::to_string(data.RecNo()) + ":" + name);
    if (name == "Tracking_Number") value = "T" + std::to_string(data.RecNo());
    if (name == "month") value = std::uint32_t{1};
  });
  report.PrepareReport();
  // StartNewPage puts each of the 3 records on a page of its own.
  EXPECT_EQ(report.PageCount(), 3);
  // Record 0 asks for the header's variable too, on its page.
  const std::vector<std::string> expected = {"0:title", "0:Tracking_Number", "0:receiver_name", "0:month",
                                             "1:title", "1:Tracking_Number", "1:receiver_name", "1:month",
                                             "2:title", "2:Tracking_Number", "2:receiver_name", "2:month"};
  EXPECT_EQ(asked, expected);
  // Preparing leaves the data set back at its first record.
  EXPECT_EQ(data.RecNo(), 0);
  const std::vector<std::string> vars = report.Variables();
  // Variables come in order of first use, header first. Tracking_Number appears once even though
  // Memo1 also names TRACKING_NUMBER.
  EXPECT_EQ(vars, (std::vector<std::string>{"title", "Tracking_Number", "receiver_name", "month"}));
}

TEST(Report, BandsFillAPageBeforeTheNextWithoutStartNewPage) {
  // 50 mm page, 5 mm margins, 5 mm header and footer: 30 mm for 20 mm bands.
  Report report = LoadedReport(TemplateText(false, kMemoViews));
  UserDataSet data("WaybillDataSet", 3);
  report.BindMasterData("Masterdata1", data);
  report.PrepareReport();
  // Only one 20 mm band fits in the 30 mm left on a page, so 3 records still take 3 pages.
  EXPECT_EQ(report.PageCount(), 3);

  // No records, or no binding: no pages.
  UserDataSet none("WaybillDataSet", 0);
  Report empty = LoadedReport(TemplateText(true, kMemoViews));
  empty.BindMasterData("Masterdata1", none);
  empty.PrepareReport();
  EXPECT_EQ(empty.PageCount(), 0);
  Report unbound = LoadedReport(TemplateText(true, kMemoViews));
  unbound.PrepareReport();
  EXPECT_EQ(unbound.PageCount(), 0);
  // Printing a report without pages raises.
  EXPECT_THROW(unbound.Print("PDF", "nothing"), EReportError);
}

TEST(Report, AFailingCallbackFailsThePrepareAndLeavesNoPages) {
  Report report = LoadedReport(TemplateText(true, kMemoViews));
  UserDataSet data("WaybillDataSet", 2);
  report.BindMasterData("Masterdata1", data);
  report.PrepareReport();
  // A first successful prepare leaves 2 pages, so the failing prepare below must also drop them.
  ASSERT_EQ(report.PageCount(), 2);
  report.SetOnGetValue([&](const std::string& name, ReportValue&) {
    if (name == "month" && data.RecNo() == 1) throw std::runtime_error("bad date");
  });
  // The callback's own exception comes out as thrown, not wrapped in EReportError.
  EXPECT_THROW(report.PrepareReport(), std::runtime_error);
  EXPECT_EQ(report.PageCount(), 0);
  // Exporting after the failed prepare raises because no pages remain.
  EXPECT_THROW(report.ExportPdf(), EReportError);
}

}  // namespace
}  // namespace qgx::report
