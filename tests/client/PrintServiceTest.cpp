// The print service over HTTP with a recording report printer; print jobs
// run on the test's thread, which runs the print job queue while it waits
// for a reply, as the window's event loop does.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "ClientFixture.h"
#include "client/ClientPrinting.h"
#include "client/ClientSystem.h"
#include "client/PrintService.h"
#include "foundation/requests/URLEncodeUtils.h"
#include "platform/HttpClient.h"
#include "support/FileText.h"
#include "support/FreePort.h"

namespace qgx::client::test {
namespace {

using namespace std::chrono_literals;

// Records each print and whether the import timer was on during it; a
// print can be made to take a while or to fail, and overlapping prints are
// counted.
class SlowReportPrinter final : public TReportPrinter {
 public:
  explicit SlowReportPrinter(const RecordingTimer& timer) : timer_(timer) {}
  std::vector<report::BarcodeFailure> Print(const std::string& templateFile, const std::string& printer, int count,
                                            const TReportValueFn& value) override {
    if (++active_ > 1) overlaps_++;
    if (timer_.enabled) timerOnDuringPrint_++;
    if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
    if (!failure_.empty()) {
      --active_;
      throw std::runtime_error(failure_);
    }
    std::lock_guard lock(mutex_);
    std::string numbers;
    for (int i = 0; i < count; ++i) {
      std::string n;
      value(i, "tracking_number_barcode", n);
      numbers += n + ";";
    }
    prints_.push_back(std::filesystem::path(templateFile).filename().string() + "@" + printer + ":" + numbers);
    --active_;
    return {};
  }
  std::vector<std::string> Prints() {
    std::lock_guard lock(mutex_);
    return prints_;
  }
  std::chrono::milliseconds delay_{0};
  std::string failure_;
  std::atomic<int> active_{0}, overlaps_{0}, timerOnDuringPrint_{0};

 private:
  const RecordingTimer& timer_;
  std::mutex mutex_;
  std::vector<std::string> prints_;
};

class PrintServiceTest : public ClientTest {
 protected:
  void SetUp() override {
    qgx::test::WriteFile(Dir() + "waybill_a4_2.fr3", "<template/>");
    core_.MutableActive().Import_QGXHOST = "";  // printed, not sent
    port_ = qgx::test::FreePort();
    service_.Start(port_);
  }
  // A request from another thread, answered while this thread runs the jobs.
  std::future<std::string> PostLater(const std::string& body) {
    return std::async(std::launch::async, [this, body] {
      platform::HttpClient client;
      return client.Post("http://127.0.0.1:" + std::to_string(port_) + "/qgx", body,
                         "application/x-www-form-urlencoded");
    });
  }
  std::string Post(const std::string& body) {
    std::future<std::string> reply = PostLater(body);
    return pump_.RunUntil(reply);
  }
  int StatusOf(const std::string& target) {
    try {
      platform::HttpClient().Get("http://127.0.0.1:" + std::to_string(port_) + target);
      return 200;
    } catch (const platform::HttpStatusError& e) {
      return e.statusCode();
    }
  }
  // API.ini with the print port and the import's keys (a complete import
  // section unless told otherwise).
  void WriteIni(const std::string& importKeys) {
    qgx::test::WriteFile(Dir() + "API.ini",
                         "[setting]\r\nImport_PRINTPORT=" + std::to_string(port_) + "\r\n" + importKeys);
  }
  std::string ReadyImport() const {
    return "Import_FilePath=" + Dir() + "in/\r\nFileType=CSV\r\nFieldDefs_Import=Order,ReceiverAddress\r\n";
  }
  // The texts of the error rows added since the list had `before` rows, oldest first.
  std::vector<std::string> ErrorRowsSince(std::size_t before) {
    const auto& rows = core_.WatchActions().Rows();
    std::vector<std::string> texts;
    for (std::size_t i = rows.size() - before; i-- > 0;)
      if (rows[i].kind == "錯誤") texts.push_back(rows[i].text);
    return texts;
  }
  static std::string Waybills(int from, int to) {
    std::string body;
    for (int i = from; i <= to; ++i) body += "&tracking_number_" + std::to_string(i) + "=N" + std::to_string(i);
    return body;
  }

  TClientCore core_{Dir(), clock_, dialogs_, timer_};
  SlowReportPrinter report_{timer_};
  TClientPrinting printing_{core_, report_};
  PrintJobPump pump_;
  TPrintService service_{core_, printing_, pump_.Jobs()};
  int port_ = 0;
};

TEST_F(PrintServiceTest, PrintsTheWaybillsUpToTheFirstGap) {
  EXPECT_EQ(Post("cmd=directprint&paper=waybill_a4_2.fr3&printer=QGX_PDF&Version=V1" + Waybills(1, 3) +
                 "&tracking_number_5=N5"),
            "status=OK&message=");
  EXPECT_EQ(report_.Prints(), std::vector<std::string>{"waybill_a4_2.fr3@QGX_PDF:N1;N2;N3;"});
  EXPECT_EQ(core_.string_FileVersion, "V1");
  // The printer of the request stays for later prints.
  EXPECT_EQ(core_.Active().Export_Printer, "QGX_PDF");
  EXPECT_EQ(core_.WatchActions().Rows().front().kind, "收到託運單 ");
  // No first waybill: nothing to print, and that is no failure.
  EXPECT_EQ(Post("cmd=DirectPrint&paper=waybill_a4_2.fr3"), "status=OK&message=");
  EXPECT_EQ(report_.Prints().size(), 1u);
}

// The reply says why, as the gateway's does.
TEST_F(PrintServiceTest, APrintThatDoesNotHappenIsAFailure) {
  const std::pair<const char*, const char*> papers[] = {{"missing.fr3", "missing.fr3"},
                                                        {"../waybill_a4_2.fr3", "../waybill_a4_2.fr3"},
                                                        {"..%5Cwaybill_a4_2.fr3", "..\\waybill_a4_2.fr3"}};
  for (const auto& [paper, name] : papers)
    EXPECT_EQ(Post(std::string("cmd=directprint&paper=") + paper + Waybills(1, 1)),
              "status=ERROR&message=" + EncodeReplyMessage(std::string("找不到列印範本=>") + name))
        << paper;
  EXPECT_TRUE(report_.Prints().empty());
}

// A template that is not there, or that the report engine cannot print, is
// named in the activity list and the app log; and the request that failed
// leaves the template and printer of later prints as they were.
TEST_F(PrintServiceTest, AFailedPrintSaysWhyAndChangesNoSetting) {
  core_.strReportName = "waybill_a4_2.fr3";
  core_.MutableActive().Export_Printer = "P0";
  struct Case {
    const char* paper;
    const char* failure;  // of the report engine
    const char* said;
  };
  for (const Case& c :
       {Case{"missing.fr3", "", "找不到列印範本=>missing.fr3"},
        Case{"waybill_a4_2.fr3", "no band Masterdata1", "列印範本無法列印=>waybill_a4_2.fr3: no band Masterdata1"}}) {
    SCOPED_TRACE(c.paper);
    report_.failure_ = c.failure;
    EXPECT_EQ(Post(std::string("cmd=directprint&printer=P9&paper=") + c.paper + Waybills(1, 1)),
              "status=ERROR&message=" + EncodeReplyMessage(c.said));
    EXPECT_EQ(core_.strReportName, "waybill_a4_2.fr3");
    EXPECT_EQ(core_.Active().Export_Printer, "P0");
    const TWatchAction& last = core_.WatchActions().Rows().front();
    EXPECT_EQ(last.kind + " " + last.text, std::string("錯誤 ") + c.said);
    EXPECT_NE(qgx::test::ReadFile(Dir() + "API_Log/Log_AP_20250101.txt")
                  .find(std::string("2025-01-01 12:00:00|Log||Error|PrintWaybills:") + c.said + "\r\n"),
              std::string::npos);
  }
  // The box does not hold the reply.
  EXPECT_EQ(dialogs_.notices,
            std::vector<std::string>{"Rivo_Lumo: Error occured in function HowToUseFastReport: no band Masterdata1"});
  EXPECT_TRUE(dialogs_.shown.empty());
  // One that prints does change them.
  report_.failure_.clear();
  EXPECT_EQ(Post("cmd=directprint&printer=P9&paper=waybill_a4_2.fr3" + Waybills(1, 1)), "status=OK&message=");
  EXPECT_EQ(core_.Active().Export_Printer, "P9");
}

// An import tick must not run inside a print job (its message boxes run the
// event loop): the timer is off while the job works, and back on after it.
TEST_F(PrintServiceTest, TheImportTimerIsOffWhileAJobRuns) {
  timer_.SetEnabled(true);
  EXPECT_EQ(Post("cmd=directprint&paper=waybill_a4_2.fr3" + Waybills(1, 2)), "status=OK&message=");
  EXPECT_EQ(report_.Prints().size(), 1u);
  EXPECT_EQ(report_.timerOnDuringPrint_, 0);
  EXPECT_TRUE(timer_.enabled);
  // A timer that was off (no system running) stays off.
  timer_.SetEnabled(false);
  EXPECT_EQ(Post("cmd=directprint&paper=waybill_a4_2.fr3" + Waybills(1, 2)), "status=OK&message=");
  EXPECT_FALSE(timer_.enabled);
}

// Stopping on the main thread while a connection thread waits for it: the
// queued job runs, its request is answered, and the stop returns.
TEST_F(PrintServiceTest, StoppingWithAJobWaitingForTheMainThread) {
  std::future<std::string> reply = PostLater("cmd=directprint&paper=waybill_a4_2.fr3" + Waybills(1, 1));
  ASSERT_TRUE(pump_.WaitForQueuedJob());
  service_.Stop();
  EXPECT_FALSE(service_.IsActive());
  ASSERT_EQ(reply.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(reply.get(), "status=OK&message=");
  EXPECT_EQ(report_.Prints().size(), 1u);
  // Started again, it takes jobs again.
  service_.Start(port_);
  EXPECT_EQ(Post("cmd=directprint&paper=waybill_a4_2.fr3" + Waybills(1, 1)), "status=OK&message=");
  EXPECT_EQ(report_.Prints().size(), 2u);
}

// When the print port is taken, the import still runs, and the page says so:
// the clerk can stop it from the window.
TEST_F(PrintServiceTest, AStartWhosePortIsTakenShowsTheSystemRunning) {
  WriteIni(ReadyImport());
  TPrintService other(core_, printing_, pump_.Jobs());
  TClientSystem system(core_, other);
  EXPECT_THROW(system.StartSystem(), platform::HttpBindError);
  EXPECT_TRUE(timer_.enabled);
  EXPECT_FALSE(other.IsActive());
  EXPECT_EQ(system.statusText, "運行中");
  EXPECT_TRUE(system.stopEnabled);
  EXPECT_FALSE(system.startEnabled);
  dialogs_.answers = {true};
  system.StopSystem();
  EXPECT_FALSE(timer_.enabled);
  EXPECT_EQ(system.statusText, "停止");
  EXPECT_TRUE(system.startEnabled);
}

TEST_F(PrintServiceTest, OtherCommandsAndPaths) {
  EXPECT_EQ(Post("cmd=QUERY_QGX_INFO"), "status=ERROR&message=");
  EXPECT_EQ(Post("cmd=qgxp"), "status=ERROR&message=");
  EXPECT_EQ(StatusOf("/qgx?cmd=unknown"), 403);
  EXPECT_EQ(StatusOf("/other"), 403);
  EXPECT_EQ(StatusOf("/favicon.ico"), 200);
  const std::string page = platform::HttpClient().Get("http://127.0.0.1:" + std::to_string(port_) + "/");
  EXPECT_NE(page.find("<div class=\"title\">Quoba Gateway System Print Service</div>"), std::string::npos);
  EXPECT_NE(page.find("<title>Quoba Gateway System Service</title>"), std::string::npos);
}

TEST_F(PrintServiceTest, ConcurrentRequestsPrintOneAfterTheOther) {
  report_.delay_ = 200ms;
  std::vector<std::future<std::string>> clients;
  for (int k = 0; k < 2; ++k) clients.push_back(PostLater("cmd=directprint&paper=waybill_a4_2.fr3" + Waybills(1, 2)));
  std::vector<std::string> replies;
  for (auto& reply : clients) replies.push_back(pump_.RunUntil(reply));
  EXPECT_EQ(replies, (std::vector<std::string>{"status=OK&message=", "status=OK&message="}));
  EXPECT_EQ(report_.Prints().size(), 2u);
  EXPECT_EQ(report_.overlaps_, 0);
}

TEST_F(PrintServiceTest, TakesAtMostAThousandWaybills) {
  EXPECT_EQ(Post("cmd=directprint&paper=waybill_a4_2.fr3" + Waybills(1, 1001)), "status=OK&message=");
  const std::string print = report_.Prints().at(0);
  EXPECT_NE(print.find(";N1000;"), std::string::npos);
  EXPECT_EQ(print.find("N1001"), std::string::npos);
}

TEST_F(PrintServiceTest, StartStopAndRestart) {
  service_.Stop();
  WriteIni(ReadyImport());
  TClientSystem system(core_, service_);
  system.StartSystem();
  EXPECT_TRUE(timer_.enabled);
  EXPECT_EQ(service_.Port(), port_);
  EXPECT_EQ(system.statusText, "運行中");
  EXPECT_FALSE(system.startEnabled);
  dialogs_.answers = {false};
  system.Restart();  // No: still running, settings reloaded, restart reported
  EXPECT_TRUE(service_.IsActive());
  EXPECT_EQ(system.statusText, "01/01 12:00:03 重啟完成 , 運行中");
  EXPECT_EQ(clock_.Sleeps(), std::vector<std::chrono::milliseconds>{3000ms});
  dialogs_.answers = {true};
  system.StopSystem();
  EXPECT_FALSE(timer_.enabled);
  EXPECT_FALSE(service_.IsActive());
  EXPECT_EQ(system.statusText, "停止");
  EXPECT_EQ(dialogs_.asked, (std::vector<std::string>{"是否停止運作?", "是否停止運作?"}));
  EXPECT_EQ(core_.WatchActions().Rows().front().text, "系統停止");
}

// A start whose settings leave the import out says what is missing, on the
// system page and in the activity list; the print service runs all the same,
// and 啟動 after a save checks again.
TEST_F(PrintServiceTest, AStartShowsWhatTheImportMisses) {
  qgx::test::WriteFile(Dir() + "a file", "not a folder");
  const std::string notAFolder = Dir() + "a file/in/";
  const struct {
    std::string importKeys;
    std::vector<std::string> errors;
  } cases[] = {
      {"",
       {"無法匯入=>未設定匯入資料夾(Import_FilePath)", "無法匯入=>未設定檔案類型(FileType: CSV 或 TXT)",
        "無法匯入=>未設定匯入欄位(FieldDefs_Import)"}},
      {"Import_FilePath=" + notAFolder + "\r\nFileType=TXT\r\nFieldDefs_Import=Order\r\n",
       {"無法匯入=>匯入資料夾不存在(Import_FilePath)=>" + notAFolder}},
      {"Import_FilePath=" + Dir() + "in/\r\nFileType=CSV\r\n", {"無法匯入=>未設定匯入欄位(FieldDefs_Import)"}},
  };
  service_.Stop();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.importKeys);
    const std::size_t before = core_.WatchActions().Rows().size();
    WriteIni(c.importKeys);
    TClientSystem system(core_, service_);
    system.StartSystem();
    EXPECT_TRUE(service_.IsActive());
    EXPECT_TRUE(timer_.enabled);  // the kept waybills still go out
    EXPECT_EQ(system.statusText, "匯入無法執行");
    EXPECT_TRUE(system.startEnabled);
    EXPECT_TRUE(system.stopEnabled);
    EXPECT_EQ(ErrorRowsSince(before), c.errors);
    // Mended and started again: running, nothing more missing.
    WriteIni(ReadyImport());
    system.StartSystem();
    EXPECT_EQ(system.statusText, "運行中");
    EXPECT_FALSE(system.startEnabled);
    EXPECT_EQ(ErrorRowsSince(before), c.errors);
    dialogs_.answers = {true};
    system.StopSystem();
  }
}

}  // namespace
}  // namespace qgx::client::test
