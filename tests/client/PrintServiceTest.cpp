// The print service over HTTP with a recording report printer; print jobs
// run through a runner that, like the window's main thread, takes one job at
// a time.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "ClientFixture.h"
#include "client/ClientPrinting.h"
#include "client/ClientSystem.h"
#include "client/PrintService.h"
#include "foundation/URLEncodeUtils.h"
#include "platform/HttpClient.h"
#include "support/FileText.h"
#include "support/FreePort.h"

namespace qgx::client::test {
namespace {

using namespace std::chrono_literals;

class SerialRunner final : public TMainThreadRunner {
 public:
  void RunAndWait(const std::function<void()>& job) override {
    std::lock_guard lock(mutex_);
    job();
  }

 private:
  std::mutex mutex_;
};

// Records each print; a print can be made to take a while, and overlapping
// prints are counted.
class SlowReportPrinter final : public TReportPrinter {
 public:
  void Print(const std::string& templateFile, const std::string& printer, int count,
             const TReportValueFn& value) override {
    if (++active_ > 1) overlaps_++;
    if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
    std::lock_guard lock(mutex_);
    std::string numbers;
    for (int i = 0; i < count; ++i) {
      std::string n;
      value(i, "tracking_number_barcode", n);
      numbers += n + ";";
    }
    prints_.push_back(std::filesystem::path(templateFile).filename().string() + "@" + printer + ":" + numbers);
    --active_;
  }
  std::vector<std::string> Prints() {
    std::lock_guard lock(mutex_);
    return prints_;
  }
  std::chrono::milliseconds delay_{0};
  std::atomic<int> active_{0}, overlaps_{0};

 private:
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
  std::string Post(const std::string& body) {
    platform::HttpClient client;
    return client.Post("http://127.0.0.1:" + std::to_string(port_) + "/qgx", body,
                       "application/x-www-form-urlencoded");
  }
  int StatusOf(const std::string& target) {
    try {
      platform::HttpClient().Get("http://127.0.0.1:" + std::to_string(port_) + target);
      return 200;
    } catch (const platform::HttpStatusError& e) {
      return e.statusCode();
    }
  }
  static std::string Waybills(int from, int to) {
    std::string body;
    for (int i = from; i <= to; ++i) body += "&tracking_number_" + std::to_string(i) + "=N" + std::to_string(i);
    return body;
  }

  TClientCore core_{Dir(), clock_, dialogs_, timer_};
  SlowReportPrinter report_;
  TClientPrinting printing_{core_, report_};
  SerialRunner runner_;
  TPrintService service_{core_, printing_, runner_};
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

TEST_F(PrintServiceTest, APrintThatDoesNotHappenIsAFailure) {
  for (const char* paper : {"missing.fr3", "../waybill_a4_2.fr3", "..%5Cwaybill_a4_2.fr3"})
    EXPECT_EQ(Post(std::string("cmd=directprint&paper=") + paper + Waybills(1, 1)), "status=ERROR&message=") << paper;
  EXPECT_TRUE(report_.Prints().empty());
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
  std::vector<std::thread> clients;
  std::vector<std::string> replies(2);
  for (int k = 0; k < 2; ++k)
    clients.emplace_back([&, k] { replies[k] = Post("cmd=directprint&paper=waybill_a4_2.fr3" + Waybills(1, 2)); });
  for (auto& t : clients) t.join();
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
  qgx::test::WriteFile(Dir() + "API.ini", "[setting]\r\nImport_PRINTPORT=" + std::to_string(port_) + "\r\n");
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

}  // namespace
}  // namespace qgx::client::test
