// directprint inside the core module: the pages a request makes, the print
// step's log, the template name rules, the failures that answer ERROR and
// the print lock. "N" prepares without printing, so no printer is needed
// here; the printed output is the end-to-end test's.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "DirectPrintRequest.h"
#include "GatewayFixture.h"
#include "gateway/core/QGX_SERVICE_Core.h"
#include "support/FileText.h"

namespace qgx::gateway::test {
namespace {

namespace fs = std::filesystem;

// Each test builds its own core from Settings() after SetUp, so the settings written here are in
// place when it starts. Send prepares with "N" by default, so pages are made and logged but
// nothing reaches a printer.
class DirectPrintTest : public GatewayTest {
 protected:
  void SetUp() override {
    GatewayTest::SetUp();
    (*file_)[{"Admin", "MaxCountAddrParsing"}] = "4";
    // The template must lie in the program folder; the name rules test shows that other places are
    // refused.
    fs::copy_file(fs::path(QGX_DIST_DIR) / "waybill_label.fr3", dir_.path() / "waybill_label.fr3");
  }

  // The printer name is still sent and logged; the step list expects "strExport_Printer
  // =>QGX_PDF".
  Reply Send(const std::vector<RequestPage>& pages, const std::string& paper = "waybill_label.fr3",
             const std::string& directprint = "N", const std::string& printer = "QGX_PDF") {
    return HttpExchange(port_, "POST", "/qgx", DirectPrintBody(pages, printer, paper, directprint),
                        "application/x-www-form-urlencoded");
  }

  static std::vector<RequestPage> Pages(std::initializer_list<int> numbers) {
    std::vector<RequestPage> pages;
    // Page n gets tracking number "90512345678" followed by n, e.g. page 1 gives "905123456781"
    // and order number "OD6781" (its last four digits). A page's presence in the log can then be
    // counted by its number.
    for (int n : numbers) pages.push_back({n, SamplePageKeys("90512345678" + std::to_string(n))});
    return pages;
  }

  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    // The search restarts one past each hit, so overlapping matches count too: "aa" in "aaa"
    // counts 2.
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
  }
};

TEST_F(DirectPrintTest, TheFirstGapEndsThePagesAndTheLogFollowsThePrintSteps) {
  TdmQGX_SERVICE_Core core(Settings());
  // Page 4 is missing, so pages 1 to 3 are taken and page 5 is left out.
  const Reply r = Send(Pages({1, 2, 3, 5}));
  EXPECT_EQ(r.body, "status=OK");
  const std::string log = LogText();
  EXPECT_EQ(Count(log, "PrintReport() string_Text =>  "), 3) << log;
  // A page's log line is tab-separated and starts with the order number, then the tracking number,
  // then the sender name.
  EXPECT_NE(log.find("PrintReport() string_Text =>  OD6781\t905123456781\t快樂商店\t"), std::string::npos) << log;
  // The single hit is the logged request itself; page 5 never gets a print line.
  EXPECT_EQ(Count(log, "905123456785"), 1) << "page 5 is in the request only";
  std::size_t at = log.find("ProcessCmd_DirectPrint() Begin.");
  ASSERT_NE(at, std::string::npos);
  // clang-format off
  const std::vector<std::string> steps = {
      "PrintReport() strReportName => " + Dir() + "waybill_label.fr3", "PrintReport() strExport_Printer =>QGX_PDF",
      "PrintReport() strReportName got it=> " + Dir() + "waybill_label.fr3", "gogo1", "gogo2", "gogo3", "gogo4",
      "gogo5", "gogo6", "gogo7", "gogo8", "gogo9", "gogo10", "string_Text", "ProcessCmd_DirectPrint() End."};
  // clang-format on
  for (const std::string& step : steps) {
    // Each step is searched from where the one before it was found, so the steps must come in this
    // order.
    const std::size_t next = log.find(step, at);
    ASSERT_NE(next, std::string::npos) << step << "\n" << log;
    at = next;
  }
  EXPECT_EQ(core.DirectPrint().Pages().Count(), 3);
  // The product price is trimmed; fields the request does not name are empty.
  EXPECT_EQ(core.DirectPrint().Pages()[0].Product_price(), "1200");
  EXPECT_EQ(core.DirectPrint().Pages()[0].Package_size(), "");
  // Distance is also missing from the request, yet it reads "00" and not "".
  EXPECT_EQ(core.DirectPrint().Pages()[0].Distance(), "00");
}

TEST_F(DirectPrintTest, AtMostThePageLimitIsTaken) {
  TdmQGX_SERVICE_Core core(Settings());
  EXPECT_EQ(Send(Pages({1, 2, 3, 4, 5, 6})).body, "status=OK");
  EXPECT_EQ(Count(LogText(), "string_Text =>  "), 4);
}

// Page 1 is missing, so the gap comes first and no page is taken. The reply is still OK and the
// command ends without calling PrintReport.
TEST_F(DirectPrintTest, NoPagesAnswersOkWithoutPrinting) {
  TdmQGX_SERVICE_Core core(Settings());
  EXPECT_EQ(Send(Pages({2, 3})).body, "status=OK");
  const std::string log = LogText();
  EXPECT_NE(log.find("ProcessCmd_DirectPrint() End."), std::string::npos);
  EXPECT_EQ(log.find("PrintReport()"), std::string::npos) << log;
}

TEST_F(DirectPrintTest, TemplateNamesOutsideTheProgramFolderPrintNothingAndAnswerError) {
  // Copies under "sub" and with a ".txt" name exist, so those names are refused by the rules and
  // not because the file is missing.
  fs::create_directories(dir_.path() / "sub");
  fs::copy_file(dir_.path() / "waybill_label.fr3", dir_.path() / "sub" / "waybill_label.fr3");
  fs::copy_file(dir_.path() / "waybill_label.fr3", dir_.path() / "waybill_label.txt");
  TdmQGX_SERVICE_Core core(Settings());
  // The names cover a parent folder with either separator, a subfolder, an absolute path, a
  // drive-relative name, the wrong extension, a file that does not exist and an empty name.
  const std::vector<std::string> papers = {
      "..\\waybill_label.fr3", "../waybill_label.fr3", "sub/waybill_label.fr3", Dir() + "waybill_label.fr3",
      "C:waybill_label.fr3",   "waybill_label.txt",    "missing.fr3",           ""};
  for (const std::string& paper : papers) {
    const Reply r = Send(Pages({1}), paper);
    EXPECT_EQ(r.body.rfind("status=ERROR&message=", 0), 0u) << paper << ": " << r.body;
  }
  const std::string log = LogText();
  // No name gets as far as loading the template or starting the print steps.
  EXPECT_EQ(log.find("got it=>"), std::string::npos) << log;
  EXPECT_EQ(log.find("gogo1"), std::string::npos);
}

TEST_F(DirectPrintTest, AFailureWhilePreparingAnswersErrorWithTheReason) {
  TdmQGX_SERVICE_Core core(Settings());
  std::vector<RequestPage> pages = Pages({1});
  // A hyphenated date is refused while the page is prepared: the log reaches gogo6 but not gogo7.
  pages[0].keys["Delivery_Date_"] = "2024-01-05";
  const Reply r = Send(pages);
  EXPECT_EQ(r.body.rfind("status=ERROR&message=", 0), 0u) << r.body;
  // The reply message is URL-encoded, so its spaces read "%20".
  EXPECT_NE(r.body.find("is%20not%20a%20valid%20date"), std::string::npos) << r.body;
  const std::string log = LogText();
  EXPECT_NE(log.find("ERR> TdmQGX_SERVICE_Core.PrintReport() Failed."), std::string::npos) << log;
  EXPECT_NE(log.find("gogo6"), std::string::npos);
  EXPECT_EQ(log.find("gogo7"), std::string::npos);
}

// The date was echoed cut and joined with slashes ("'2024/-0/1-'", "'//'").
TEST_F(DirectPrintTest, ARefusedDateIsQuotedAsItCameAndAMissingOneNamed) {
  TdmQGX_SERVICE_Core core(Settings());
  const struct {
    const char* date;  // nullptr: no key
    const char* reason;
  } cases[] = {{"2024-01-05", "'2024-01-05' is not a valid date"},
               {nullptr, "'' is not a valid date (Delivery_Date is missing)"}};
  for (const auto& c : cases) {
    std::vector<RequestPage> pages = Pages({1});
    // LogText builds up over the loop; the two reasons differ, so each check finds only its own
    // case.
    if (c.date)
      pages[0].keys["Delivery_Date_"] = c.date;
    else
      pages[0].keys.erase("Delivery_Date_");
    EXPECT_EQ(Send(pages).body.rfind("status=ERROR&message=", 0), 0u);
    EXPECT_NE(LogText().find(c.reason), std::string::npos) << c.reason << "\n" << LogText();
  }

  // A client decides how long the value is: the reply and the log quote its
  // start, as they do every text of a client's size.
  std::vector<RequestPage> pages = Pages({1});
  // 200000 nines: the quote keeps the first 64 and then notes the full size, as in "'999… ...
  // (200000 bytes)'".
  pages[0].keys["Delivery_Date_"] = std::string(200000, '9');
  // Only the log written after this point is checked, so the earlier cases do not count.
  const std::size_t from = LogText().size();
  const Reply r = Send(pages);
  EXPECT_EQ(r.body.rfind("status=ERROR&message=", 0), 0u);
  EXPECT_LT(r.body.size(), 1000u);
  const std::string reason = "'" + std::string(64, '9') + " ... (200000 bytes)' is not a valid date";
  const std::string log = LogText().substr(from);
  EXPECT_NE(log.find(reason), std::string::npos) << log.substr(0, 2000);
  EXPECT_LT(log.size(), 64u * 1024);  // the request itself is logged cut too
}

TEST_F(DirectPrintTest, ATemplateThatDoesNotLoadOrLacksItsBandAnswersError) {
  qgx::test::WriteFile(dir_.path() / "broken.fr3", "<TfrxReport><TfrxReportPage");
  std::string other = qgx::test::ReadFile(dir_.path() / "waybill_label.fr3");
  // Both names are 18 characters, so the replace swaps exactly the attribute text and the template
  // no longer has a band called Masterdata1.
  other.replace(other.find("Name=\"Masterdata1\""), 18, "Name=\"Masterdata2\"");
  qgx::test::WriteFile(dir_.path() / "otherband.fr3", other);
  TdmQGX_SERVICE_Core core(Settings());
  for (const char* paper : {"broken.fr3", "otherband.fr3"}) {
    const Reply r = Send(Pages({1}), paper);
    EXPECT_EQ(r.body.rfind("status=ERROR&message=", 0), 0u) << paper << ": " << r.body;
  }
  // Both templates fail in ProcessCmd_DirectPrint, before PrintReport; that makes exactly two
  // failure lines.
  EXPECT_EQ(Count(LogText(), "ERR> TdmQGX_SERVICE_Core.ProcessCmd_DirectPrint() Failed."), 2);
}

TEST_F(DirectPrintTest, AnUnknownPrinterAnswersError) {
  TdmQGX_SERVICE_Core core(Settings());
  // The unknown printer makes PrintReport fail, even with "n" as the switch.
  const Reply r = Send(Pages({1}), "waybill_label.fr3", "n", "qgx-no-such-printer");
  EXPECT_EQ(r.body.rfind("status=ERROR&message=", 0), 0u) << r.body;
  EXPECT_NE(LogText().find("ERR> TdmQGX_SERVICE_Core.PrintReport() Failed."), std::string::npos);
}

TEST_F(DirectPrintTest, WithTheUploadMaskTheLogHoldsNoReceiverDataInTheClear) {
  (*file_)[{"Admin", "OBTmask"}] = "true";
  TdmQGX_SERVICE_Core core(Settings());
  EXPECT_EQ(Send(Pages({1})).body, "status=OK");
  const std::string log = LogText();
  for (const char* clear : {"陳小華", "高雄市苓雅區", "077654321", "0912345678"})
    EXPECT_EQ(log.find(clear), std::string::npos) << clear << "\n" << log;
  // Masked, the name keeps its first character followed by "**", and the address and phone fields
  // become "***".
  EXPECT_NE(log.find("\t陳**\t***\t***\t"), std::string::npos) << log;
}

// The page still prints; the log names the barcode, its variable and the
// value, masked as the page's log line masks it.
TEST_F(DirectPrintTest, ABarcodeItsSymbologyCannotCarryIsLogged) {
  std::string label = qgx::test::ReadFile(dir_.path() / "waybill_label.fr3");
  const std::string order = "&lt;order_no_barcode&gt;";
  // The template's order number barcode is pointed at the receiver name instead; "&lt;" and "&gt;"
  // are the XML escapes the template file uses.
  label.replace(label.find(order), order.size(), "&lt;receiver_name&gt;");
  qgx::test::WriteFile(dir_.path() / "namebarcode.fr3", label);
  (*file_)[{"Admin", "OBTmask"}] = "true";
  TdmQGX_SERVICE_Core core(Settings());
  std::vector<RequestPage> pages = Pages({1, 2});
  // Only page 2's customer id holds characters the account barcode cannot carry, so that message
  // names page 2.
  pages[1].keys["CustomerID_"] = "客代一號";
  EXPECT_EQ(Send(pages, "namebarcode.fr3").body, "status=OK");
  const std::string log = LogText();
  EXPECT_NE(log.find("ERR> TdmQGX_SERVICE_Core.PrintReport() barcode BarCode4 of page 2 [account_id_barcode] "
                     "cannot carry \"客代一號\": "),
            std::string::npos)
      << log;
  // Both pages log the masked name, so the message appears twice and the clear name never does.
  EXPECT_EQ(Count(log, "[receiver_name] cannot carry \"陳**\": "), 2) << log;
  EXPECT_EQ(log.find("陳小華"), std::string::npos) << log;
  // Both pages still print despite the barcode failures.
  EXPECT_EQ(Count(log, "string_Text =>  "), 2);
}

TEST_F(DirectPrintTest, ConcurrentRequestsPrintOneAfterTheOther) {
  TdmQGX_SERVICE_Core core(Settings());
  std::vector<std::thread> clients;
  std::vector<std::string> bodies(4);
  // All four clients post to the same core at the same time, three pages each.
  for (int i = 0; i < 4; ++i) clients.emplace_back([&, i] { bodies[i] = Send(Pages({1, 2, 3})).body; });
  for (std::thread& t : clients) t.join();
  for (const std::string& b : bodies) EXPECT_EQ(b, "status=OK");
  // Each print runs from its first step to its last before the next begins.
  const std::string log = LogText();
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    // "gogo1\r" matches the first step's line ending, so it cannot match "gogo10".
    const std::size_t begin = log.find("gogo1\r", at);
    ASSERT_NE(begin, std::string::npos) << log;
    const std::size_t end = log.find("gogo10", begin);
    ASSERT_NE(end, std::string::npos);
    const std::size_t nextBegin = log.find("gogo1\r", begin + 1);
    // The next run's first step must come after this run's last step, or be absent for the last
    // run.
    EXPECT_TRUE(nextBegin == std::string::npos || nextBegin > end) << log;
    // The next search starts past this run's last step, so it finds the next run's start.
    at = end;
  }
}

}  // namespace
}  // namespace qgx::gateway::test
