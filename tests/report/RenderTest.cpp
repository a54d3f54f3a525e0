// Drawing, read back by outside tools: pdftotext for the text, pdfinfo for
// the pages, zbarimg for the barcodes.
#include <gtest/gtest.h>

#include "report/Report.h"
#include "report/ReportError.h"
#include "support/FileText.h"
#include "support/PdfReadBack.h"
#include "support/TempDir.h"
#include "support/ToolOutput.h"

namespace qgx::report {
namespace {

const char* const kTemplate = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.0">
  <TfrxReportPage Name="Page1" PaperWidth="100" PaperHeight="100" LeftMargin="2" TopMargin="2" RightMargin="2" BottomMargin="2">
    <TfrxMasterData Name="Masterdata1" Height="362" DataSetName="WaybillDataSet" StartNewPage="True">
      <TfrxMemoView Name="Name" Left="0" Top="0" Width="360" Height="30" Font.Name="Noto Sans CJK TC" Font.Height="-20" Font.Style="1" Text="收件人 [receiver_name]"/>
      <TfrxMemoView Name="Vert" Left="0" Top="30" Width="40" Height="60" Font.Height="-16" HAlign="haCenter" WordWrap="True" Frame.Typ="15" Color="0" Font.Color="16777215" Text="[mark]"/>
      <TfrxMemoView Name="Turned" Left="300" Top="30" Width="40" Height="200" Rotation="90" Font.Height="-14" Text="ROT[rotated]"/>
      <TfrxBarCodeView Name="B128" Left="40" Top="40" Width="250" Height="70" BarType="bcCode128" Expression="&lt;code128&gt;" ShowText="True" Font.Height="-12"/>
      <TfrxBarCodeView Name="B39" Left="40" Top="130" Width="250" Height="60" BarType="bcCode39" Expression="[code39]" ShowText="False"/>
      <TfrxBarCodeView Name="B25" Left="40" Top="210" Width="250" Height="60" BarType="bcCode2_5interleaved" Expression="code25" ShowText="False"/>
      <TfrxLineView Name="L" Left="0" Top="290" Width="360" Height="0" Frame.Width="2"/>
      <TfrxShapeView Name="S" Left="0" Top="300" Width="100" Height="50" Shape="skEllipse"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>)";

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    report_.LoadFromText(kTemplate, "");
    report_.BindMasterData("Masterdata1", data_);
    report_.SetOnGetValue([this](const std::string& name, ReportValue& value) {
      const std::string n = std::to_string(data_.RecNo() + 1);
      if (name == "receiver_name") value = "王小明" + n;
      if (name == "mark") value = "代\r\n收";
      if (name == "rotated") value = n;
      if (name == "code128") value = "9012345678" + n;
      if (name == "code39") value = "C39-" + n;
      if (name == "code25") value = "123456789" + n;
    });
    report_.PrepareReport();
  }

  test::TempDir dir_;
  UserDataSet data_{"WaybillDataSet", 2};
  Report report_;
};

TEST_F(RenderTest, PdfHoldsOnePagePerRecordAndItsChineseText) {
  const std::string pdf = dir_ / "out.pdf";
  test::WriteFile(pdf, report_.ExportPdf());
  const test::ToolResult info = test::RunTool("pdfinfo", {pdf});
  ASSERT_EQ(info.exitCode, 0) << info.output;
  EXPECT_NE(info.output.find("Pages:           2"), std::string::npos) << info.output;
  // 100 mm is 283.46 points; the page has it in whole points, as the
  // queues' media are.
  EXPECT_NE(info.output.find("283 x 283 pts"), std::string::npos) << info.output;

  const test::ToolResult text = test::RunTool("pdftotext", {"-layout", pdf, "-"});
  ASSERT_EQ(text.exitCode, 0) << text.output;
  EXPECT_NE(text.output.find("收件人 王小明1"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("收件人 王小明2"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("代"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("90123456781"), std::string::npos) << "barcode text shown";
}

TEST_F(RenderTest, BarcodesDecodeBackToTheirTexts) {
  const std::string png = dir_ / "page2.png";
  report_.ExportPng(1, 300, png);
  const test::ToolResult scan = test::RunTool("zbarimg", {"--quiet", png});
  ASSERT_EQ(scan.exitCode, 0) << scan.output;
  EXPECT_NE(scan.output.find("CODE-128:90123456782"), std::string::npos) << scan.output;
  EXPECT_NE(scan.output.find("CODE-39:C39-2"), std::string::npos) << scan.output;
  EXPECT_NE(scan.output.find("I2/5:1234567892"), std::string::npos) << scan.output;
  EXPECT_THROW(report_.ExportPng(2, 300, png), EReportError);
}

TEST_F(RenderTest, ATextTheSymbologyCannotCarryLeavesItsBarcodeOut) {
  report_.SetOnGetValue([](const std::string& name, ReportValue& value) {
    if (name == "code25") value = "letters";
    if (name == "code128") value = "OK128";
  });
  report_.PrepareReport();
  const std::string png = dir_ / "page.png";
  report_.ExportPng(0, 300, png);
  const test::ToolResult scan = test::RunTool("zbarimg", {"--quiet", png});
  EXPECT_NE(scan.output.find("CODE-128:OK128"), std::string::npos) << scan.output;
  EXPECT_EQ(scan.output.find("I2/5"), std::string::npos) << scan.output;
}

// A label for a 203 dpi printer: barcodes whose modules do not come to
// whole dots of their boxes, a one-line memo and a memo of two lines, each
// given more text than it holds.
const char* const kTightTemplate = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.0">
  <TfrxReportPage Name="Page1" PaperWidth="100" PaperHeight="100" LeftMargin="2" TopMargin="2" RightMargin="2" BottomMargin="2" PrinterResolution="203">
    <TfrxMasterData Name="Masterdata1" Height="362" DataSetName="WaybillDataSet" StartNewPage="True">
      <TfrxBarCodeView Name="B39" Left="0" Top="0" Width="173.86" Height="22.68" BarType="bcCode39" Expression="[code39]" ShowText="False"/>
      <TfrxBarCodeView Name="B128" Left="0" Top="40" Width="187.09" Height="22.68" BarType="bcCode128" Expression="[code128]" ShowText="False"/>
      <TfrxMemoView Name="One" Left="0" Top="80" Width="150" Height="22" Font.Height="-16" WordWrap="False" Text="[one]"/>
      <TfrxMemoView Name="Two" Left="0" Top="120" Width="150" Height="44" Font.Height="-14" WordWrap="True" Text="[two]"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>)";

class TightRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    report_.LoadFromText(kTightTemplate, "");
    report_.BindMasterData("Masterdata1", data_);
    report_.SetOnGetValue([](const std::string& name, ReportValue& value) {
      if (name == "code39") value = "8012345678";
      if (name == "code128") value = "OD-A1B2C3D4E5F6G7H8I9J0K1L2M3N";
      if (name == "one") value = "收件人名稱非常非常非常非常非常非常長的公司行號";
      if (name == "two")
        value =
            "高雄市苓雅區四維三路2號5樓之1市政大樓東側門警衛室代收平日上午九點至下午五點送達假日請改送地下一樓管理中心";
    });
    report_.PrepareReport();
    test::WriteFile(pdf_, report_.ExportPdf());
  }

  // A memo's box on the page, in points.
  static test::PdfBox Box(double left, double top, double width, double height) {
    const double margin = 2 * kPixelsPerMm;
    return {(margin + left) * 0.75, (margin + top) * 0.75, (margin + left + width) * 0.75,
            (margin + top + height) * 0.75};
  }

  test::TempDir dir_;
  const std::string pdf_ = dir_ / "tight.pdf";
  UserDataSet data_{"WaybillDataSet", 1};
  Report report_;
};

// Stretched to their boxes the bars came to 2.1 and 1.03 dots a module,
// which no black-and-white page at the printer's resolution read back. A
// symbol the box holds at two dots a module at least reads; one it holds
// only at one dot (or not at all) is left out and listed, not drawn past
// the box.
TEST_F(TightRenderTest, BarcodesInWholePrinterDotsReadAtThePrintersResolution) {
  const std::string scan = test::ScanMono(pdf_, 1, 203, {{0, 0, 283, 283}}, dir_ / "page").at(0);
  EXPECT_NE(scan.find("CODE-39:8012345678"), std::string::npos) << scan;
  EXPECT_EQ(scan.find("CODE-128"), std::string::npos) << scan;
  ASSERT_EQ(report_.BarcodeFailures().size(), 1u);
  const BarcodeFailure& f = report_.BarcodeFailures()[0];
  EXPECT_EQ(f.view, "B128");
  EXPECT_EQ(f.value, "OD-A1B2C3D4E5F6G7H8I9J0K1L2M3N");
  EXPECT_EQ(f.reason, "the symbol of 385 modules needs 770 dots at 2 dots a module, its box holds 395");
}

// The narrowest module the box of 395 dots holds is 2 dots: 12 letters of
// an order number, or 13 with its digits in pairs, fit; 13 letters do not,
// and neither does a symbol wider than the box (42 letters).
TEST_F(TightRenderTest, ASymbolFitsItsBoxAtTwoDotsAModuleOrIsLeftOut) {
  const struct {
    const char* value;
    bool drawn;
  } cases[] = {{"ODABCDEFGHIJ", true},
               {"OD20240103001", true},
               {"ODABCDEFGHIJK", false},
               {"OD-A1B2C3D4E5F6G7H8I9J0K1L2M3N4O5P6Q7R8S9", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    report_.SetOnGetValue([&](const std::string& name, ReportValue& value) {
      if (name == "code128") value = std::string(c.value);
    });
    report_.PrepareReport();
    test::WriteFile(pdf_, report_.ExportPdf());
    const std::string scan = test::ScanMono(pdf_, 1, 203, {{0, 0, 283, 283}}, dir_ / "page").at(0);
    EXPECT_EQ(scan, c.drawn ? std::string("CODE-128:") + c.value + "\n" : std::string());
    EXPECT_EQ(report_.BarcodeFailures().size(), c.drawn ? 0u : 1u);
  }
}

// Text was laid out whole and clipped at the box, cutting glyphs through.
TEST_F(TightRenderTest, TextTooLongForItsBoxShowsOnlyWholeGlyphs) {
  const test::PdfBox one = Box(0, 80, 150, 22), two = Box(0, 120, 150, 44);
  std::vector<test::PdfWord> inOne, inTwo;
  for (const test::PdfWord& w : test::PdfWords(pdf_, 1)) {
    const double x = (w.box.left + w.box.right) / 2, y = (w.box.top + w.box.bottom) / 2;
    if (one.HoldsPoint(x, y)) inOne.push_back(w);
    if (two.HoldsPoint(x, y)) inTwo.push_back(w);
    EXPECT_TRUE(one.Holds(w.box, 0.3) || two.Holds(w.box, 0.3)) << w.text << " reaches out of its box";
  }
  // The line shrinks to half its size (then an ellipsis ends it; the PDF's
  // text keeps the whole value behind it, so the text reads whole here).
  ASSERT_EQ(inOne.size(), 1u);
  EXPECT_EQ(inOne[0].text.rfind("收件人名稱非常", 0), 0u) << inOne[0].text;
  const double fullHeight = 16 * 1.448 * 0.75;
  EXPECT_NEAR(inOne[0].box.bottom - inOne[0].box.top, fullHeight / 2, 0.5);
  // Two whole lines of the address.
  ASSERT_EQ(inTwo.size(), 2u);
  EXPECT_EQ(inTwo[0].text.rfind("高雄市", 0), 0u) << inTwo[0].text;
}

TEST_F(RenderTest, PrintingToAnUnknownDestinationRaises) {
  EXPECT_THROW(report_.Print("qgx-no-such-printer", "test"), EReportError);
}

}  // namespace
}  // namespace qgx::report
