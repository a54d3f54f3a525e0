// The printing step on the shared report engine and the PDF printer: what
// the app log says of a print that went through.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>

#include "ClientFixture.h"
#include "client/ClientPrinting.h"
#include "client/EngineReportPrinter.h"
#include "client/PrintService.h"
#include "foundation/requests/URLEncodeUtils.h"
#include "platform/HttpClient.h"
#include "support/FileText.h"
#include "support/FreePort.h"
#include "support/PdfPrinter.h"
#include "support/Requires.h"

namespace qgx::client::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class ClientPrintingTest : public ClientTest {
 protected:
  void SetUp() override {
    QGX_REQUIRE_INSTALLED(qgx::test::HavePdfPrinter(), "the PDF printer QGX_PDF (scripts/test-services.sh start)");
    fs::copy_file(fs::path(QGX_DIST_DIR) / "waybill_label.fr3", Dir() + "waybill_label.fr3");
    core_.strReportName = "waybill_label.fr3";
    core_.MutableActive().Export_Printer = qgx::test::kPdfPrinter;
    core_.MutableActive().Import_QGXHOST = "";  // printed, not sent
  }
  void TearDown() override {
    // QGX_TEST_KEEP_PDF keeps the printed file for a look.
    if (engine_.LastJobId() == 0 || std::getenv("QGX_TEST_KEEP_PDF") != nullptr) return;
    fs::remove(qgx::test::WaitForPdfOfJob(engine_.LastJobId(), 120s));
  }
  void AddPage(const std::string& trackingNumber, const std::string& customerId) {
    auto page = std::make_unique<TWayBillPage>();
    page->set_tracking_number(trackingNumber);
    page->set_CustomerID(customerId);
    page->set_Delivery_Date("2025/01/02");
    pages_.Add(std::move(page));
  }
  std::string AppLog() const { return qgx::test::ReadFile(Dir() + "API_Log/Log_AP_20250101.txt"); }

  TClientCore core_{Dir(), clock_, dialogs_, timer_};
  EngineReportPrinter engine_;
  TClientPrinting printing_{core_, engine_};
  TWayBillPageList pages_;
};

// The label's Code 128 cannot carry a Chinese customer id, nor its order
// number's box 31 letters at two dots a module: the waybill prints with
// those boxes empty, the app log names the barcode, its variable and the
// value (the client's log masks nothing), and the clerk sees an activity
// naming the waybill and the field (the log alone told it before).
TEST_F(ClientPrintingTest, ABarcodeItsSymbologyCannotCarryIsLogged) {
  AddPage("905123456781", "C1");
  AddPage("905123456782", "客代一號");
  AddPage("905123456783", "C3");
  pages_[2].set_Order_No("OD-A1B2C3D4E5F6G7H8I9J0K1L2M3N4");
  const TPrintOutcome outcome = printing_.Print(pages_);
  EXPECT_TRUE(outcome.printed);
  EXPECT_TRUE(outcome.messages.empty()) << outcome.messages.front();
  const std::string log = AppLog();
  const std::string line =
      "|Log||Error|PrintWaybills:barcode BarCode4 of page 2 [account_id_barcode] cannot carry \"客代一號\": ";
  EXPECT_NE(log.find(line), std::string::npos) << log;
  const std::string orderLine =
      "|Log||Error|PrintWaybills:barcode BarCode3 of page 3 [order_no_barcode] cannot carry "
      "\"OD-A1B2C3D4E5F6G7H8I9J0K1L2M3N4\": the symbol of 396 modules needs 792 dots";
  EXPECT_NE(log.find(orderLine), std::string::npos) << log;
  EXPECT_EQ(CountOf(log, "cannot carry"), 2u) << "page 1 printed whole\n" << log;
  std::vector<std::string> errors;
  for (const TWatchAction& a : core_.WatchActions().Rows())
    if (a.kind == "錯誤") errors.insert(errors.begin(), a.text);
  const std::vector<std::string> expected = {"條碼無法列印=>905123456782 [account_id_barcode]",
                                             "條碼無法列印=>905123456783 [order_no_barcode]"};
  EXPECT_EQ(errors, expected);
}

// A print request naming a printer CUPS does not have is answered at once,
// ERROR with the reason, while the clerk's box about it stands: the box does
// not hold the reply.
TEST_F(ClientPrintingTest, APrintRequestForAMissingPrinterIsAnsweredAtOnce) {
  PrintJobPump pump;
  TPrintService service(core_, printing_, pump.Jobs());
  const int port = qgx::test::FreePort();
  service.Start(port);
  std::future<std::string> reply = std::async(std::launch::async, [port] {
    return platform::HttpClient().Post("http://127.0.0.1:" + std::to_string(port) + "/qgx",
                                       "cmd=directprint&paper=waybill_label.fr3&printer=QGX_NO_SUCH_PRINTER&"
                                       "tracking_number_1=905123456781&Delivery_Date_1=2025/01/02",
                                       "application/x-www-form-urlencoded");
  });
  // A box that waits to be closed stands until the reply has come (or 5 s).
  bool answeredWhileTheBoxStood = true;
  dialogs_.whileMessageShown = [&] { answeredWhileTheBoxStood = reply.wait_for(5s) == std::future_status::ready; };
  const std::string body = pump.RunUntil(reply);
  const std::string reason = "列印範本無法列印=>waybill_label.fr3: Printer QGX_NO_SUCH_PRINTER not found";
  EXPECT_EQ(body, "status=ERROR&message=" + EncodeReplyMessage(reason));
  EXPECT_EQ(UrlDecode(body.substr(body.find("message=") + 8)), reason);
  EXPECT_TRUE(answeredWhileTheBoxStood);
  const std::vector<std::string> boxes = {
      "Rivo_Lumo: Error occured in function HowToUseFastReport: Printer QGX_NO_SUCH_PRINTER not found"};
  EXPECT_EQ(dialogs_.notices, boxes);
  EXPECT_TRUE(dialogs_.shown.empty());
  service.Stop();
}

}  // namespace
}  // namespace qgx::client::test
