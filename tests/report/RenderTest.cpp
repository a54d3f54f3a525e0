// Drawing, read back by outside tools: pdftotext for the text, pdfinfo for
// the pages, zbarimg for the barcodes.
#include <gtest/gtest.h>

#include "report/Report.h"
#include "report/ReportError.h"
#include "support/FileText.h"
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
  // 100 mm is 283.46 points.
  EXPECT_NE(info.output.find("283.465 x 283.465 pts"), std::string::npos) << info.output;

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

TEST_F(RenderTest, PrintingToAnUnknownDestinationRaises) {
  EXPECT_THROW(report_.Print("qgx-no-such-printer", "test"), EReportError);
}

}  // namespace
}  // namespace qgx::report
