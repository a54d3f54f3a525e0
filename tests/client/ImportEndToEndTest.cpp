// The import worker against the real QGX_SERVICE on a temporary program
// folder (the fixture address database, one customer with number ranges),
// with a printer that records what it was asked to print; and once the
// whole road, on the PDF printer and a fake back end.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>

#include "ImportFixture.h"
#include "client/ClientPrinting.h"
#include "client/EngineReportPrinter.h"
#include "client/ImportWorker.h"
#include "client/PrintService.h"
#include "platform/HttpClient.h"
#include "support/FakeBackEnd.h"
#include "support/FileText.h"
#include "support/FreePort.h"
#include "support/PdfPrinter.h"
#include "support/Requires.h"
#include "support/ToolOutput.h"

namespace qgx::client::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using qgx::test::ReadFile;
using qgx::test::RunTool;
using qgx::test::WriteFile;

TEST_F(ImportEndToEndTest, AWorkedOrderFile) {
  service_.Start(port_, 30s);
  const std::string orders =
      "訂單,收件人,地址,代收,略過\r\n"
      "A1,王 小明,台北市中山區一江街19號,0,x\r\n"
      "A2,李四,火星市,\"120\",y\r\n";
  WriteFile(In() + "orders.csv", orders);
  Tick();
  EXPECT_TRUE(dialogs_.errors.empty()) << dialogs_.errors.front();
  EXPECT_EQ(ReadFile(client_.path() / "out/orders.csv"),
            "\xEF\xBB\xBF訂單編號,託運單號,收件人姓名,收件人五碼,收件人轉運站碼,收件人七碼 (-號),代收金額\r\n"
            "A1,0000000505,王小明,10409,北一,北一-104-09,0\r\n"
            "A2,0000000606,李四,,,,120\r\n");
  EXPECT_EQ(Archived(), std::vector<std::string>{"orders.csv_20250101_120000"});
  EXPECT_EQ(ReadFile(In() + "bak/orders.csv_20250101_120000"), orders);
  EXPECT_FALSE(fs::exists(In() + "orders.csv"));
  EXPECT_EQ(printer_.printed, (std::vector<std::string>{"0000-0005-05", "0000-0006-06"}));
  EXPECT_EQ(printer_.templates, std::vector<std::string>{"waybill_label.fr3@QGX_PDF"});
  EXPECT_EQ(Activities().front(), "取檔 " + In() + "orders.csv");
  EXPECT_EQ(core_->address_db_version, "11053112");
  EXPECT_TRUE(timer_.enabled);
  EXPECT_EQ(timer_.switches, (std::vector<bool>{false, true}));
}

TEST_F(ImportEndToEndTest, AClosedPortLeavesTheFileForTheNextTick) {
  WriteFile(In() + "orders.csv", "h\r\nA1,王小明,台北市中山區一江街19號,0,x\r\n");
  Tick();
  EXPECT_TRUE(fs::exists(In() + "orders.csv"));
  EXPECT_EQ(Activities().back(), "錯誤 無法與QGX連線!!!");
  EXPECT_TRUE(timer_.enabled);
  service_.Start(port_, 30s);
  worker_->ImportNewestFile();  // the file has not changed since the last tick
  EXPECT_FALSE(fs::exists(In() + "orders.csv"));
  EXPECT_EQ(printer_.printed.size(), 1u);
}

TEST_F(ImportEndToEndTest, AGrowingFileWaitsUntilItStaysTheSame) {
  service_.Start(port_, 30s);
  WriteFile(In() + "orders.csv", "h\r\nA1,王小明,台北市中山區一江街19號,0,x\r\n");
  worker_->ImportNewestFile();
  WriteFile(In() + "orders.csv", "h\r\nA1,王小明,台北市中山區一江街19號,0,x\r\nA2,李四,火星市,0,y\r\n");
  worker_->ImportNewestFile();
  EXPECT_TRUE(fs::exists(In() + "orders.csv"));
  worker_->ImportNewestFile();
  EXPECT_FALSE(fs::exists(In() + "orders.csv"));
  EXPECT_EQ(printer_.printed.size(), 2u);
}

TEST_F(ImportEndToEndTest, AFieldCountMismatchTakesNothing) {
  service_.Start(port_, 30s);
  const std::string before = Ranges();
  for (const char* bad : {"A2,李四,火星市,0", ""}) {
    SCOPED_TRACE(bad);
    WriteFile(In() + "orders.csv",
              std::string("h\r\nA1,王小明,台北市中山區一江街19號,0,x\r\n") + bad + "\r\nA3,張三,火星市,0,z\r\n");
    Tick();
    EXPECT_FALSE(fs::exists(In() + "orders.csv"));
    const std::vector<std::string> rows = Activities();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[rows.size() - 3], "錯誤 匯入欄位設定錯誤!!!");
    EXPECT_EQ(rows[rows.size() - 2], std::string("錯誤 匯入資料=>") + bad);
    EXPECT_TRUE(rows.back().starts_with("錯誤 設定匯入欄位數=>5;解析匯入資料欄位數=>")) << rows.back();
    clock_.Advance(1s);
  }
  EXPECT_EQ(Ranges(), before);
  EXPECT_TRUE(printer_.printed.empty());
  EXPECT_FALSE(fs::exists(client_.path() / "out/orders.csv"));
  EXPECT_EQ(Archived().size(), 2u);
}

TEST_F(ImportEndToEndTest, ACustomerUnknownToTheGatewayGetsNoNumber) {
  service_.Start(port_, 30s);
  WriteFile(client_ / "API.ini", ReadFile(client_ / "API.ini") + "Import_CustomerID=C9\r\n");
  core_->LoadSettings();
  core_->MutableActive().Import_CustomerID = "C9";
  WriteFile(In() + "orders.csv", "h\r\nA1,王小明,台北市中山區一江街19號,0,x\r\n");
  Tick();
  EXPECT_TRUE(dialogs_.errors.empty());
  EXPECT_EQ(ReadFile(client_.path() / "out/orders.csv").substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(ReadFile(client_.path() / "out/orders.csv").find("\r\nA1,,王小明,"), std::string::npos);
  EXPECT_EQ(printer_.printed, std::vector<std::string>{""});
}

// bak/ went away after the settings were loaded: the import makes it again
// and the file goes there, once.
TEST_F(ImportEndToEndTest, AMissingBakFolderIsMadeBeforeTheMove) {
  service_.Start(port_, 30s);
  fs::remove_all(In() + "bak");
  WriteFile(In() + "orders.csv", "h\r\nA1,王小明,台北市中山區一江街19號,0,x\r\n");
  Tick();
  Tick();
  EXPECT_EQ(Archived(), std::vector<std::string>{"orders.csv_20250101_120000"});
  EXPECT_FALSE(fs::exists(In() + "orders.csv"));
  EXPECT_EQ(printer_.printed, std::vector<std::string>{"0000-0005-05"});
  EXPECT_TRUE(timer_.enabled);
}

// A file that cannot be taken into bak/ (bak is a file here) is never read:
// no number is taken for it, nothing is exported or printed, the failure is
// logged and shown, and the import stops until the clerk starts it again.
// A restart (a new start of the program) refuses it again, still unread;
// once bak/ is back, the next start reads it, once.
TEST_F(ImportEndToEndTest, AFileThatCannotBeTakenIsNeverRead) {
  service_.Start(port_, 30s);
  fs::remove_all(In() + "bak");
  WriteFile(In() + "bak", "in the way");
  WriteFile(In() + "orders.csv", "h\r\nA1,王小明,台北市中山區一江街19號,0,x\r\n");
  const std::string ranges = Ranges();
  for (int start = 0; start < 3; ++start) {  // the first start and two restarts
    SCOPED_TRACE(start);
    if (start > 0) StartClient();
    Tick();
    EXPECT_TRUE(fs::exists(In() + "orders.csv"));
    EXPECT_EQ(Activities().back(), "錯誤 匯入檔無法移至備份資料夾, 已停止匯入=>" + In() + "orders.csv");
    EXPECT_FALSE(timer_.enabled);
    EXPECT_EQ(timer_.switches.back(), false);
    clock_.Advance(1s);
  }
  EXPECT_TRUE(printer_.printed.empty());
  EXPECT_EQ(Ranges(), ranges);
  EXPECT_FALSE(fs::exists(client_.path() / "out/orders.csv"));
  EXPECT_NE(AppLog().find("2025-01-01 12:00:00|Log||Error|MoveDataFile:" + In() + "orders.csv => " + In() +
                          "bak/orders.csv_20250101_120000.importing\r\n"),
            std::string::npos)
      << AppLog();

  // Started again, the import passes over the refused file; with bak/ back,
  // a newer file goes on as usual.
  timer_.SetEnabled(true);
  Tick();
  EXPECT_TRUE(printer_.printed.empty());
  fs::remove(In() + "bak");
  Drop("later.csv", "A2,李四,火星市,120,y", 5);
  Tick();
  EXPECT_EQ(Archived(), std::vector<std::string>{"later.csv_20250101_120003"});
  EXPECT_TRUE(fs::exists(In() + "orders.csv"));
  EXPECT_EQ(printer_.printed, std::vector<std::string>{"0000-0006-06"});
  // The next start reads the file it never read.
  clock_.Advance(1s);
  StartClient();
  Tick();
  EXPECT_FALSE(fs::exists(In() + "orders.csv"));
  EXPECT_EQ(printer_.printed, (std::vector<std::string>{"0000-0006-06", "0000-0005-05"}));
  const std::string exported = ReadFile(client_.path() / "out/orders.csv");
  EXPECT_EQ(exported.find("\r\nA1,", exported.find("\r\nA1,") + 1), std::string::npos) << exported;
}

// While a run works, its order file is out of the import folder (in bak/
// under a working name): a program started meanwhile on the same folder
// finds nothing to read twice, and a file put in its place is a file of its
// own, read by later ticks; the one read goes to bak/ under its final name.
TEST_F(ImportEndToEndTest, AFileReplacedDuringARunIsReadByItself) {
  service_.Start(port_, 30s);
  const std::string first = "h\r\nA1,王小明,台北市中山區一江街19號,0,x\r\n";
  std::string second = "h\r\n";
  for (int i = 1; i <= 5; ++i) second += "B" + std::to_string(i) + ",李四,火星市,120,y\r\n";
  WriteFile(In() + "orders.csv", first);
  bool replaced = false;
  core_->WatchActions().SetOnChange([&] {
    if (replaced || core_->WatchActions().Rows().front().kind != "已匯出") return;
    replaced = true;
    EXPECT_FALSE(fs::exists(In() + "orders.csv"));
    EXPECT_EQ(Archived(), std::vector<std::string>{"orders.csv_20250101_120000.importing"});
    {
      TClientCore other(client_.path().string() + "/", clock_, dialogs_, timer_);
      other.LoadSettings();
      RecordingReportPrinter otherPrinter;
      TClientPrinting otherPrinting(other, otherPrinter);
      TImportWorker otherWorker(other, otherPrinting);
      otherWorker.ImportNewestFile();
      otherWorker.ImportNewestFile();
      EXPECT_TRUE(otherPrinter.printed.empty());
    }
    WriteFile(In() + "orders.tmp", second);
    fs::rename(In() + "orders.tmp", In() + "orders.csv");
  });
  Tick();
  ASSERT_TRUE(replaced);
  EXPECT_EQ(Archived(), std::vector<std::string>{"orders.csv_20250101_120000"});
  EXPECT_EQ(ReadFile(In() + "bak/orders.csv_20250101_120000"), first);
  EXPECT_EQ(ReadFile(In() + "orders.csv"), second);
  EXPECT_EQ(printer_.printed, std::vector<std::string>{"0000-0005-05"});

  clock_.Advance(1s);
  Tick();
  EXPECT_FALSE(fs::exists(In() + "orders.csv"));
  EXPECT_EQ(ReadFile(In() + "bak/orders.csv_20250101_120001"), second);
  EXPECT_EQ(printer_.printed.size(), 6u);
  const std::string exported = ReadFile(client_.path() / "out/orders.csv");
  for (const char* order : {"A1", "B1", "B2", "B3", "B4", "B5"}) {
    const std::string line = std::string("\r\n") + order + ",";
    const std::size_t at = exported.find(line);
    EXPECT_NE(at, std::string::npos) << order << "\n" << exported;
    EXPECT_EQ(exported.find(line, at + 1), std::string::npos) << order << "\n" << exported;
  }
  EXPECT_EQ(Ranges(), "51,65");
}

// A writer that pauses inside a character: the file stands still for a tick
// but does not end with a line break, so it waits; whole, it is read as the
// UTF-8 it is.
TEST_F(ImportEndToEndTest, AFileCutInsideACharacterWaitsForItsLineBreak) {
  service_.Start(port_, 30s);
  const std::string whole = "h\r\nA1,王小明,台北市中山區一江街19號,0,x\r\n";
  WriteFile(In() + "orders.csv", whole.substr(0, whole.find("明") + 1));
  Tick();
  Tick();
  EXPECT_TRUE(fs::exists(In() + "orders.csv"));
  EXPECT_TRUE(printer_.printed.empty());
  WriteFile(In() + "orders.csv", whole);
  Tick();
  EXPECT_FALSE(fs::exists(In() + "orders.csv"));
  EXPECT_NE(ReadFile(client_.path() / "out/orders.csv").find("\r\nA1,0000000505,王小明,10409,"), std::string::npos)
      << ReadFile(client_.path() / "out/orders.csv");
}

// Files that arrive faster than the tick: each tick takes the newest file
// that stood still since the tick before, so none waits for the drops to end.
TEST_F(ImportEndToEndTest, FilesArrivingFasterThanTheTickAreTakenWhileTheyCome) {
  service_.Start(port_, 30s);
  for (int i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    Drop("o" + std::to_string(i) + ".csv", "A" + std::to_string(i) + ",李四,火星市,120,y", i);
    worker_->ImportNewestFile();
    EXPECT_EQ(Archived().size(), static_cast<std::size_t>(i - 1));
    if (i > 1) {
      EXPECT_FALSE(fs::exists(In() + "o" + std::to_string(i - 1) + ".csv"));
    }
    clock_.Advance(1s);
  }
  worker_->ImportNewestFile();
  EXPECT_EQ(Archived().size(), 4u);
  EXPECT_EQ(printer_.printed,
            (std::vector<std::string>{"0000-0006-06", "0000-0006-10", "0000-0006-21", "0000-0006-32"}));
}

// A cell in double quotes keeps them through the import (the separator in it
// does not cut) and goes to the export file as it came, when it is a
// well-formed quoted field; one whose first and last characters are quotes
// around a stray one is quoted on export, so the file reads back to the
// cell's text.
TEST_F(ImportEndToEndTest, AQuotedCellIsExportedAsItCame) {
  service_.Start(port_, 30s);
  SetIni("FieldDefs_Import", "Order,ReceiverName,ReceiverAddress,Price,Memo");
  SetIni("FieldDefs_Export", "Order,ReceiverName,Memo");
  WriteFile(In() + "orders.csv",
            "h\r\nA1,王小明,台北市中山區一江街19號,0,\"備註,含逗號\"\r\nA2,李四,火星市,0,\"a\"\"b\"\r\n"
            "A3,張三,火星市,0,\"a\"b\"\"\r\n");
  Tick();
  EXPECT_TRUE(dialogs_.errors.empty());
  EXPECT_EQ(ReadFile(client_.path() / "out/orders.csv"),
            "\xEF\xBB\xBF訂單編號,收件人姓名,備註\r\nA1,王小明,\"備註,含逗號\"\r\nA2,李四,\"a\"\"b\"\r\n"
            "A3,張三,\"\"\"a\"\"b\"\"\"\"\"\r\n");
}

// No template file, or a paper that chooses none: the import says so after
// its "列印" rows, in the activity list and the app log, naming the template.
TEST_F(ImportEndToEndTest, AMissingTemplateIsReported) {
  service_.Start(port_, 30s);
  struct Case {
    const char* paper;
    const char* said;
  };
  for (const Case& c : {Case{"熱轉印", "找不到列印範本=>waybill_label.fr3"}, Case{"A5", "找不到列印範本=>"}}) {
    SCOPED_TRACE(c.paper);
    fs::remove(client_.path() / "waybill_label.fr3");
    SetIni("Export_Paper", c.paper);
    WriteFile(In() + "orders.csv", "h\r\nA1,王小明,台北市中山區一江街19號,0,x\r\n");
    Tick();
    EXPECT_FALSE(fs::exists(In() + "orders.csv"));
    const std::vector<std::string> rows = Activities();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[rows.size() - 2], "列印 輸出印表機中...");
    EXPECT_EQ(rows.back(), std::string("錯誤 ") + c.said);
    EXPECT_NE(AppLog().find(std::string("|Log||Error|PrintWaybills:") + c.said + "\r\n"), std::string::npos)
        << AppLog();
    clock_.Advance(1s);
  }
  EXPECT_TRUE(printer_.printed.empty());
}

// A print request that comes while an import's error box is open waits
// until the import run is over, then prints.
TEST_F(ImportEndToEndTest, APrintRequestWaitsWhileAnImportsBoxIsOpen) {
  service_.Start(port_, 30s);
  TPrintService printService(*core_, *printing_, pump_.Jobs());
  const int printPort = qgx::test::FreePort();
  printService.Start(printPort);
  SetIni("FieldDefs_Import", "Order,ReceiverName,ReceiverAddress,Price,Size");
  WriteFile(In() + "orders.csv", "h\r\nA1,王小明,台北市中山區一江街19號,0,x\r\n");  // a size that is no number
  std::future<std::string> reply;
  dialogs_.whileErrorShown = [&] {
    reply = std::async(std::launch::async, [&] {
      return platform::HttpClient().Post("http://127.0.0.1:" + std::to_string(printPort) + "/qgx",
                                         "cmd=directprint&paper=waybill_label.fr3&tracking_number_1=1234567890",
                                         "application/x-www-form-urlencoded");
    });
    ASSERT_TRUE(pump_.WaitForQueuedJob());
    pump_.Jobs().RunQueued();  // the box's event loop
    EXPECT_TRUE(printer_.printed.empty());
  };
  Tick();
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_EQ(dialogs_.errors.front(), "'x' is not a valid integer value");
  ASSERT_TRUE(reply.valid());
  ASSERT_EQ(reply.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(reply.get(), "status=OK&message=");
  EXPECT_EQ(printer_.printed, std::vector<std::string>{"1234-5678-90"});
}

// The same road to its end: the shipped label template through the report
// engine onto the PDF printer of scripts/test-services.sh, and every printed
// waybill through the gateway's transfer_waybill to a fake back end.
class ImportToPdfTest : public ImportEndToEndTest {
 protected:
  void SetUp() override {
    fake_.SetJson("/quoba_waybills", R"({"status":"ok","waybill_statuses":[]})");
    ImportEndToEndTest::SetUp();
    // A base of letters and figures, as the couriers' are: the label's
    // routing barcode then reads back.
    ExecAddressSql("update Base_Mapping set BaseName = 'T05' where MappingCode = '10409'");
    QGX_REQUIRE_INSTALLED(qgx::test::HavePdfPrinter(), "the PDF printer QGX_PDF (scripts/test-services.sh start)");
    fs::copy_file(fs::path(QGX_DIST_DIR) / "waybill_label.fr3", client_.path() / "waybill_label.fr3",
                  fs::copy_options::overwrite_existing);
  }
  void TearDown() override {
    // QGX_TEST_KEEP_PDF keeps the printed file for a look.
    if (!pdf_.empty() && std::getenv("QGX_TEST_KEEP_PDF") == nullptr) fs::remove(pdf_);
    ImportEndToEndTest::TearDown();
  }
  std::vector<std::pair<std::string, std::string>> ServiceSettings() const override {
    return {
        {"MaxCountAddrParsing", "3"}, {"WebServiceHost", fake_.Host()}, {"OBTActive", "true"}, {"OBTmask", "false"}};
  }
  TReportPrinter& Printer() override { return engine_; }

  qgx::test::FakeBackEnd fake_;
  EngineReportPrinter engine_;
  fs::path pdf_;
};

TEST_F(ImportToPdfTest, AWorkedOrderFilePrintedAndTransferred) {
  service_.Start(port_, 30s);
  const std::string orders =
      "訂單,收件人,地址,代收,略過\r\n"
      "A1,王 小明,台北市中山區一江街19號,0,x\r\n"
      "A2,李四,火星市,\"120\",y\r\n"
      "A3,張三,台北市中山區一江街19號,0,z\r\n";
  WriteFile(In() + "orders.csv", orders);
  Tick();
  EXPECT_TRUE(dialogs_.errors.empty()) << dialogs_.errors.front();
  EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.shown.front();
  EXPECT_EQ(ReadFile(client_.path() / "out/orders.csv"),
            "\xEF\xBB\xBF訂單編號,託運單號,收件人姓名,收件人五碼,收件人轉運站碼,收件人七碼 (-號),代收金額\r\n"
            "A1,0000000505,王小明,10409,T05,T05-104-09,0\r\n"
            "A2,0000000606,李四,,,,120\r\n"
            "A3,0000000516,張三,10409,T05,T05-104-09,0\r\n");
  EXPECT_EQ(Archived(), std::vector<std::string>{"orders.csv_20250101_120000"});
  EXPECT_EQ(ReadFile(In() + "bak/orders.csv_20250101_120000"), orders);
  EXPECT_FALSE(fs::exists(In() + "orders.csv"));

  // One job, one label per order, read back from the file cups-pdf wrote.
  ASSERT_NE(engine_.LastJobId(), 0);
  pdf_ = qgx::test::WaitForPdfOfJob(engine_.LastJobId(), 120s);
  ASSERT_FALSE(pdf_.empty()) << "no PDF of job " << engine_.LastJobId() << " in " << qgx::test::PdfPrinterFolder();
  const auto info = RunTool("pdfinfo", {pdf_.string()});
  EXPECT_NE(info.output.find("Pages:           3"), std::string::npos) << info.output;
  // The job asks for the label's own paper, not the queue's A4.
  EXPECT_NE(info.output.find("283 x 283 pts"), std::string::npos) << info.output;
  // cups-pdf rebuilds the document from PostScript, and its text layer may
  // give some figures back as other characters; so the text shows the
  // Chinese of each label, and the numbers are read from the barcodes.
  const std::string text = RunTool("pdftotext", {"-layout", pdf_.string(), "-"}).output;
  for (const char* name : {"王小明", "李四", "張三", "火星市", "台北市中山區一江街", "到著站"})
    EXPECT_NE(text.find(name), std::string::npos) << name << "\n" << text;
  ASSERT_EQ(RunTool("pdftoppm", {"-r", "300", "-png", pdf_.string(), Dir() + "label"}).exitCode, 0);
  // Per label: customer, order, tracking number and, where the address gave
  // a code, the routing barcode of base and code.
  const std::vector<std::vector<std::string>> codes = {
      {"CODE-128:C1", "CODE-128:A1", "CODE-128:0000000505", "CODE-128:+T0510409"},
      {"CODE-128:C1", "CODE-128:A2", "CODE-128:0000000606"},
      {"CODE-128:C1", "CODE-128:A3", "CODE-128:0000000516", "CODE-128:+T0510409"}};
  for (std::size_t page = 0; page < codes.size(); ++page) {
    const std::string scan =
        RunTool("zbarimg", {"--quiet", Dir() + "label-" + std::to_string(page + 1) + ".png"}).output;
    for (const std::string& code : codes[page]) EXPECT_TRUE(HasLine(scan, code)) << code << "\n" << scan;
  }

  // Each printed waybill reached the back end once, in the order printed,
  // with the customer's login and the print time of the client.
  const auto posts = fake_.RequestsTo("/quoba_waybills");
  ASSERT_EQ(posts.size(), 3u);
  const std::vector<std::array<std::string, 3>> expected = {
      {"0000000505", "A1", "王小明"}, {"0000000606", "A2", "李四"}, {"0000000516", "A3", "張三"}};
  for (std::size_t i = 0; i < posts.size(); ++i) {
    SCOPED_TRACE(i);
    const auto form = qgx::test::FakeBackEnd::DecodeForm(posts[i].body);
    ASSERT_EQ(form.size(), 3u);
    EXPECT_EQ(form[0], (std::pair<std::string, std::string>{"login", "C1"}));
    const nlohmann::json record = nlohmann::json::parse(form[2].second).at(0);
    EXPECT_EQ(record.at("tracking_number"), expected[i][0]);
    EXPECT_EQ(record.at("order_no"), expected[i][1]);
    EXPECT_EQ(record.at("receiver_name"), expected[i][2]);
    EXPECT_EQ(record.at("customer_code"), "C1");
    EXPECT_EQ(record.at("printed_at"), "2025/01/01 12:00:00");
  }
  EXPECT_EQ(Ranges(), "52,61");
}

// Waybills printed while the gateway is down (it went away during the print,
// or a print request came meanwhile) are kept in the program folder, through
// a restart of the client, and sent at the first tick that finds the gateway
// answering again: in the order printed, with the time they were printed,
// each once.
TEST_F(UnsentWaybillsTest, WaybillsPrintedWhileTheGatewayIsDownAreSentWhenItAnswers) {
  service_.Start(port_, 30s);
  bool down = false;  // the gateway goes away while the first labels print
  printer_.whilePrinting = [&] {
    if (down) return;
    down = true;
    EXPECT_TRUE(service_.Stop(30s));
  };
  WriteFile(In() + "orders.csv", "h\r\nA1,王小明,台北市中山區一江街19號,0,x\r\nA2,李四,火星市,120,y\r\n");
  Tick();
  EXPECT_EQ(printer_.printed, (std::vector<std::string>{"0000-0005-05", "0000-0006-06"}));
  const std::string where = "QGX http://127.0.0.1:" + std::to_string(port_);
  EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"Rivo_Lumo: " + where + " can't be open!"});
  EXPECT_EQ(LastActivity(), "暫存 QGX無法連線, 2 筆託運單待傳");

  // A print request while the gateway is down: printed and kept as well,
  // and its box does not hold the reply.
  clock_.Advance(10s);
  TPrintService printService(*core_, *printing_, pump_.Jobs());
  const int printPort = qgx::test::FreePort();
  printService.Start(printPort);
  std::future<std::string> reply = std::async(std::launch::async, [&] {
    return platform::HttpClient().Post("http://127.0.0.1:" + std::to_string(printPort) + "/qgx",
                                       "cmd=directprint&paper=waybill_label.fr3&CustomerID_1=C1&"
                                       "tracking_number_1=905123456781&Receiver_Name_1=張三",
                                       "application/x-www-form-urlencoded");
  });
  EXPECT_EQ(pump_.RunUntil(reply), "status=OK&message=");
  printService.Stop();
  EXPECT_EQ(printer_.printed.back(), "9051-2345-6781");
  EXPECT_EQ(dialogs_.notices, std::vector<std::string>{"Rivo_Lumo: " + where + " can't be open!"});
  EXPECT_EQ(LastActivity(), "暫存 QGX無法連線, 1 筆託運單待傳");

  // The client starts again; ticks while the gateway stays down send nothing.
  StartClient();
  clock_.Advance(60s);
  worker_->ImportNewestFile();
  EXPECT_TRUE(Received().empty());

  service_.Start(port_, 30s);
  worker_->ImportNewestFile();
  EXPECT_EQ(Received(), (std::vector<std::string>{"0000000505@2025/01/01 12:00:00", "0000000606@2025/01/01 12:00:00",
                                                  "905123456781@2025/01/01 12:00:10"}));
  EXPECT_EQ(LastActivity(), "補傳 已補傳 3 筆託運單");
  worker_->ImportNewestFile();
  EXPECT_EQ(Received().size(), 3u);
}

}  // namespace
}  // namespace qgx::client::test
