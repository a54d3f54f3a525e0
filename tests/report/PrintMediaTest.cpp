// The paper of a print job: the template's page size travels with the job
// as its CUPS media, so a label is not centred on the queue's A4 default.
// Read back from the file the PDF printer of scripts/test-services.sh writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "report/CupsPrinter.h"
#include "report/Report.h"
#include "support/PdfPrinter.h"
#include "support/Requires.h"
#include "support/ToolOutput.h"

namespace qgx::report {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(PrintMedia, NamesTheTemplatesPageSize) {
  const struct {
    double width, height;
    const char* media;
  } cases[] = {{100, 100, "Custom.100x100mm"}, {210, 297, "A4"},
               {210.1, 296.8, "A4"},           {297, 210, "Custom.297x210mm"},
               {62.5, 29, "Custom.62.5x29mm"}, {100.004, 150, "Custom.100x150mm"}};
  for (const auto& c : cases) EXPECT_EQ(MediaForPage(c.width, c.height), c.media) << c.width << " x " << c.height;
}

struct Paper {
  const char* templateFile;
  const char* pageSize;  // as pdfinfo writes it
  friend void PrintTo(const Paper& p, std::ostream* os) { *os << p.templateFile; }
};

class PrintMediaJob : public ::testing::TestWithParam<Paper> {
 protected:
  void TearDown() override {
    // QGX_TEST_KEEP_PDF keeps the printed file for a look.
    if (!pdf_.empty() && !std::getenv("QGX_TEST_KEEP_PDF")) fs::remove(pdf_);
  }
  fs::path pdf_;
};

TEST_P(PrintMediaJob, ThePrintedPageHasTheTemplatesSize) {
  QGX_REQUIRE_INSTALLED(test::HavePdfPrinter(), "the PDF printer QGX_PDF (scripts/test-services.sh start)");
  UserDataSet data("WaybillDataSet", 1);
  Report report;
  report.SetOnGetValue([](const std::string&, ReportValue& value) { value = std::string("1"); });
  report.LoadFromFile(std::string(QGX_DIST_DIR) + "/" + GetParam().templateFile);
  report.BindMasterData("Masterdata1", data);
  report.PrepareReport();
  const int job = report.Print(test::kPdfPrinter, "media test");
  pdf_ = test::WaitForPdfOfJob(job, 120s);
  ASSERT_FALSE(pdf_.empty()) << "no PDF of job " << job << " in " << test::PdfPrinterFolder();
  const test::ToolResult info = test::RunTool("pdfinfo", {pdf_.string()});
  EXPECT_NE(info.output.find(GetParam().pageSize), std::string::npos) << info.output;
}

// The queue's default paper is A4: without the media the label came out on it.
INSTANTIATE_TEST_SUITE_P(Templates, PrintMediaJob,
                         ::testing::Values(Paper{"waybill_label.fr3", "283 x 283 pts"},
                                           Paper{"waybill_a4_1.fr3", "595 x 842 pts (A4)"}),
                         [](const ::testing::TestParamInfo<Paper>& param) {
                           const std::string name = param.param.templateFile;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace qgx::report
