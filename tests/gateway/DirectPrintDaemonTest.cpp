// directprint through the running QGX_SERVICE to the PDF printer QGX_PDF of
// scripts/test-services.sh: the PDF that cups-pdf writes is read back with
// pdfinfo, pdftotext and (as a picture from pdftoppm) zbarimg.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "DirectPrintRequest.h"
#include "GatewayFixture.h"
#include "ServiceProcess.h"
#include "support/PdfPrinter.h"
#include "support/Requires.h"
#include "support/ToolOutput.h"
#include "support/WaitUntil.h"

namespace qgx::gateway::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qgx::test::RunTool;

using qgx::test::kPdfPrinter;
using qgx::test::PdfPrinterFolder;

class DirectPrintDaemonTest : public GatewayTest {
 protected:
  void SetUp() override {
    GatewayTest::SetUp();
    QGX_REQUIRE_INSTALLED(qgx::test::HavePdfPrinter(), "the PDF printer QGX_PDF (scripts/test-services.sh start)");
    for (const char* t : {"waybill_label.fr3", "waybill_a4_3copy.fr3"})
      fs::copy_file(fs::path(QGX_DIST_DIR) / t, dir_.path() / t);
    WriteServiceSettings(Dir(), port_, {{"MaxCountAddrParsing", "10"}});
    service_.Start(port_, 30s);
  }
  void TearDown() override {
    if (service_.Process().Id() != 0 && service_.Process().Running()) {
      EXPECT_TRUE(service_.Stop(30s));
    }
    // QGX_TEST_KEEP_PDF keeps the printed files for a look.
    if (!std::getenv("QGX_TEST_KEEP_PDF"))
      for (const fs::path& p : printed_) fs::remove(p);
    GatewayTest::TearDown();
  }

  // Tracking numbers no other run of the tests uses: the job's file is
  // found by the first of them.
  static std::string Tracking(int page) {
    static const std::string run =
        std::to_string(::getpid() % 100000 + 100000) +
        std::to_string(std::chrono::system_clock::now().time_since_epoch().count() % 10000 + 10000);
    return run.substr(0, 10) + std::to_string(10 + page);
  }

  static std::vector<RequestPage> Pages(std::initializer_list<int> numbers, const std::string& first) {
    std::vector<RequestPage> pages;
    for (int n : numbers) pages.push_back({n, SamplePageKeys(n == *numbers.begin() ? first : Tracking(n))});
    return pages;
  }

  Reply Send(const std::vector<RequestPage>& pages, const std::string& paper, const std::string& directprint = "") {
    return HttpExchange(port_, "POST", "/qgx", DirectPrintBody(pages, kPdfPrinter, paper, directprint),
                        "application/x-www-form-urlencoded");
  }

  // The job's PDF, once cups-pdf has written it whole; empty when none comes.
  fs::path WaitForPdf(const std::string& firstTracking, std::chrono::seconds within = 60s) {
    fs::path found;
    const bool done = qgx::test::WaitUntil(
        [&] {
          std::error_code ec;
          for (const auto& e : fs::directory_iterator(PdfPrinterFolder(), ec)) {
            const std::string name = e.path().filename().string();
            if (name.find(firstTracking) == std::string::npos || e.path().extension() != ".pdf") continue;
            if (RunTool("pdfinfo", {e.path().string()}).exitCode != 0) continue;  // still being written
            found = e.path();
            return true;
          }
          return false;
        },
        within);
    if (done) printed_.push_back(found);
    return done ? found : fs::path();
  }

  static bool NoPdf(const std::string& firstTracking) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(PdfPrinterFolder(), ec))
      if (e.path().filename().string().find(firstTracking) != std::string::npos) return false;
    return true;
  }

  ServiceProcess service_;
  std::vector<fs::path> printed_;
};

TEST_F(DirectPrintDaemonTest, PrintsThePagesUpToTheFirstGapWithTextAndBarcodes) {
  const std::string first = Tracking(1);
  ASSERT_EQ(Send(Pages({1, 2, 3, 5}, first), "waybill_label.fr3").body, "status=OK");
  const fs::path pdf = WaitForPdf(first);
  ASSERT_FALSE(pdf.empty()) << "no PDF for " << first << " in " << PdfPrinterFolder();

  const auto info = RunTool("pdfinfo", {pdf.string()});
  EXPECT_NE(info.output.find("Pages:           3"), std::string::npos) << info.output;
  // The job asks for the label's own paper, not the queue's A4.
  EXPECT_NE(info.output.find("283 x 283 pts"), std::string::npos) << info.output;
  // cups-pdf rebuilds the document from PostScript, and on the way some
  // figures may come back as other characters in the text layer (seen:
  // "KH-8-4", a "2" read as ","); the engine's own PDF reads back whole
  // (report_tests). So the text checks the Chinese lines on every page, and
  // the numbers are read from the barcodes below.
  const auto text = RunTool("pdftotext", {"-layout", pdf.string(), "-"});
  const auto count = [&](const std::string& what) {
    int n = 0;
    for (auto at = text.output.find(what); at != std::string::npos; at = text.output.find(what, at + 1)) ++n;
    return n;
  };
  for (const char* expected : {"託運單號", "陳小華", "高雄市苓雅區四維三路", "冷藏", "茶葉禮盒"})
    EXPECT_EQ(count(expected), 3) << expected << "\n" << text.output;
  EXPECT_EQ(text.output.find(Tracking(5)), std::string::npos);

  // Every page as a picture: its barcodes decode back to their texts.
  const std::string picture = Dir() + "page";
  ASSERT_EQ(RunTool("pdftoppm", {"-r", "300", "-png", pdf.string(), picture}).exitCode, 0);
  std::string scans;
  for (const auto& e : fs::directory_iterator(dir_.path()))
    if (e.path().extension() == ".png") scans += RunTool("zbarimg", {"--quiet", e.path().string()}).output;
  for (const std::string& code :
       {"CODE-128:" + first, "CODE-128:" + Tracking(2), "CODE-128:" + Tracking(3), std::string("CODE-128:+KH80241"),
        std::string("CODE-128:C1"), "CODE-128:OD" + first.substr(first.size() - 4)})
    EXPECT_NE(scans.find(code), std::string::npos) << code << "\n" << scans;
}

TEST_F(DirectPrintDaemonTest, PrepareOnlyAndBadTemplatesPrintNothing) {
  const std::string prepared = Tracking(61), refused = Tracking(62);
  EXPECT_EQ(Send(Pages({1}, prepared), "waybill_label.fr3", "N").body, "status=OK");
  const Reply bad = Send(Pages({1}, refused), "..\\waybill_label.fr3");
  EXPECT_EQ(bad.body.rfind("status=ERROR&message=", 0), 0u) << bad.body;
  // A later job shows that the queue has passed the two requests by.
  const std::string later = Tracking(63);
  ASSERT_EQ(Send(Pages({1}, later), "waybill_label.fr3").body, "status=OK");
  ASSERT_FALSE(WaitForPdf(later).empty());
  EXPECT_TRUE(NoPdf(prepared));
  EXPECT_TRUE(NoPdf(refused));
}

TEST_F(DirectPrintDaemonTest, TwoRequestsAtOnceBothPrint) {
  const std::string a = Tracking(71), b = Tracking(72);
  Reply ra, rb;
  std::thread first([&] { ra = Send(Pages({1, 2}, a), "waybill_a4_3copy.fr3"); });
  std::thread second([&] { rb = Send(Pages({1, 2}, b), "waybill_label.fr3"); });
  first.join();
  second.join();
  EXPECT_EQ(ra.body, "status=OK");
  EXPECT_EQ(rb.body, "status=OK");
  const fs::path pa = WaitForPdf(a), pb = WaitForPdf(b);
  ASSERT_FALSE(pa.empty());
  ASSERT_FALSE(pb.empty());
  EXPECT_NE(RunTool("pdfinfo", {pa.string()}).output.find("(A4)"), std::string::npos);
  // One print at a time: the log shows each run whole before the next.
  const std::string log = LogText();
  const std::size_t end1 = log.find("gogo10");
  const std::size_t begin2 = log.find("gogo1\r", log.find("gogo1\r") + 1);
  ASSERT_NE(begin2, std::string::npos) << log;
  EXPECT_LT(end1, begin2);
}

}  // namespace
}  // namespace qgx::gateway::test
