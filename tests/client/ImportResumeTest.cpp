// The road of an order file through interruptions, against the real
// QGX_SERVICE and a fake back end behind it: the gateway going away in the
// middle of a file, a back end it cannot reach, order files without a final
// line break, a folder shared with another client and an export folder that
// is the import folder. Every order comes out once, with one number.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <set>

#include "ImportFixture.h"
#include "client/ImportRecord.h"
#include "client/OrderFolderWatch.h"
#include "client/UnsentWaybills.h"
#include "platform/CodePage.h"
#include "platform/Process.h"
#include "platform/Sqlite.h"
#include "support/FreePort.h"
#include "support/PdfPrinter.h"
#include "support/Requires.h"
#include "support/ToolOutput.h"
#include "support/WaitUntil.h"

namespace qgx::client::test {
namespace {

class ImportResumeTest : public UnsentWaybillsTest {
 protected:
  void SetUp() override {
    UnsentWaybillsTest::SetUp();
    // Two ranges of a thousand that do not overlap.
    ExecSql("update waybill_range set waybill_id_end = 1049 where waybill_type = 'A'");
    ExecSql(
        "update waybill_range set waybill_id_start = 2000, waybill_id_current = 2000, waybill_id_end = 2999 "
        "where waybill_type = 'B'");
  }
  // A header and count orders A1..An, every other one with a sum to collect.
  static std::string Orders(int count) {
    std::string text = "訂單,收件人,地址,代收,略過\r\n";
    for (int i = 1; i <= count; ++i)
      text += "A" + std::to_string(i) + ",王小明,台北市中山區一江街19號," + (i % 2 == 0 ? "120" : "0") + ",x\r\n";
    return text;
  }
  // The numbers each order got in an export file (order, number, ... per line).
  static std::map<std::string, std::vector<std::string>> ExportedIn(const std::string& path) {
    std::map<std::string, std::vector<std::string>> numbers;
    const std::string text = ReadFile(path);
    std::size_t start = text.find("\r\n");  // after the header
    while (start != std::string::npos && start + 2 < text.size()) {
      const std::size_t end = text.find("\r\n", start + 2);
      const std::string line = text.substr(start + 2, end - start - 2);
      const std::size_t comma = line.find(',');
      numbers[line.substr(0, comma)].push_back(line.substr(comma + 1, line.find(',', comma + 1) - comma - 1));
      start = end;
    }
    return numbers;
  }
  std::map<std::string, std::vector<std::string>> Exported() const {
    return ExportedIn(client_.path().string() + "/out/orders.csv");
  }
  // The numbers the back end received for each order.
  std::map<std::string, std::vector<std::string>> Uploaded() const {
    std::map<std::string, std::vector<std::string>> numbers;
    for (const auto& post : fake_.RequestsTo("/quoba_waybills")) {
      const nlohmann::json record =
          nlohmann::json::parse(qgx::test::FakeBackEnd::DecodeForm(post.body).at(2).second).at(0);
      numbers[record.at("order_no").get<std::string>()].push_back(record.at("tracking_number").get<std::string>());
    }
    return numbers;
  }
  // Each of count orders exported once with a number of its own, and each
  // uploaded with that number and no other.
  void ExpectEachOrderOnceWithOneNumber(int count) {
    const auto exported = Exported();
    const auto uploaded = Uploaded();
    EXPECT_EQ(exported.size(), static_cast<std::size_t>(count));
    std::set<std::string> numbers;
    for (const auto& [order, got] : exported) {
      SCOPED_TRACE(order);
      ASSERT_EQ(got.size(), 1u);
      EXPECT_FALSE(got.front().empty());
      EXPECT_TRUE(numbers.insert(got.front()).second) << got.front();
      const auto sent = uploaded.find(order);
      ASSERT_NE(sent, uploaded.end());
      EXPECT_EQ(std::set<std::string>(sent->second.begin(), sent->second.end()), std::set<std::string>{got.front()});
    }
    EXPECT_EQ(uploaded.size(), exported.size());
  }
  bool HasActivity(const std::string& row) const {
    const std::vector<std::string> rows = Activities();
    return std::find(rows.begin(), rows.end(), row) != rows.end();
  }
};

// The gateway is killed while the file is read: the file stays unfinished
// in bak/ (nothing of it printed, no box), ticks without the gateway wait,
// and the first tick that finds it again carries the file on from where it
// got, saying so.
TEST_F(ImportResumeTest, AGatewayKilledMidFileLeavesItUnfinishedUntilItAnswers) {
  service_.Start(port_, 30s);
  WriteFile(In() + "orders.csv", Orders(20));
  int exported = 0;
  core_->WatchActions().SetOnChange([&] {
    if (core_->WatchActions().Rows().front().kind == "已匯出" && ++exported == 8) service_.Process().Kill();
  });
  Tick();
  EXPECT_TRUE(dialogs_.errors.empty()) << dialogs_.errors.front();
  const std::string working = In() + "bak/orders.csv_20250101_120000.importing";
  EXPECT_EQ(Archived(), std::vector<std::string>{"orders.csv_20250101_120000.importing"});
  EXPECT_EQ(LastActivity(), "錯誤 QGX連線中斷, 匯入檔未完成, 待QGX回應後續作=>" + working);
  EXPECT_TRUE(printer_.printed.empty());
  EXPECT_EQ(Exported().size(), 8u);
  EXPECT_TRUE(timer_.enabled);

  clock_.Advance(1s);
  worker_->ImportNewestFile();
  EXPECT_EQ(LastActivity(), "錯誤 無法與QGX連線!!!");
  EXPECT_EQ(Exported().size(), 8u);

  service_.Start(port_, 30s);
  worker_->ImportNewestFile();
  EXPECT_TRUE(HasActivity("續作 " + working + "=>已編號 8 筆, 已匯出 8 筆, 續作: 編號, 匯出, 列印, 上傳"));
  EXPECT_EQ(Archived(), std::vector<std::string>{"orders.csv_20250101_120000"});
  EXPECT_EQ(printer_.printed.size(), 20u);
  ExpectEachOrderOnceWithOneNumber(20);
  EXPECT_TRUE(dialogs_.errors.empty());
}

// The gateway answers status=ERROR because its back end cannot be reached:
// the printed waybills are kept and sent once it can; a waybill the back
// end refuses is dropped with an activity.
TEST_F(ImportResumeTest, WaybillsTheBackEndCouldNotTakeAreSentWhenItCan) {
  bool reachable = false, refusing = false;
  fake_.SetResponder("/quoba_waybills", [&](const qgx::test::FakeBackEnd::Request&) {
    if (!reachable) return qgx::test::FakeBackEnd::Reply{503, "down"};
    if (refusing)
      return qgx::test::FakeBackEnd::Reply{200, R"({"status":"error","waybill_statuses":[{"error_text":"重複"}]})"};
    return qgx::test::FakeBackEnd::Reply{200, R"({"status":"ok","waybill_statuses":[]})"};
  });
  service_.Start(port_, 30s);
  WriteFile(In() + "orders.csv", Orders(3));
  Tick();
  EXPECT_EQ(printer_.printed.size(), 3u);
  EXPECT_EQ(fake_.RequestsTo("/quoba_waybills").size(), 3u);  // each answered 503
  fake_.ClearRequests();
  EXPECT_EQ(TUnsentWaybills(client_.path().string() + "/").Forms().size(), 3u);
  EXPECT_EQ(LastActivity(), "暫存 QGX回覆失敗, 3 筆託運單待傳");

  reachable = true;
  clock_.Advance(1s);
  worker_->ImportNewestFile();
  EXPECT_EQ(LastActivity(), "補傳 已補傳 3 筆託運單");
  ExpectEachOrderOnceWithOneNumber(3);
  EXPECT_TRUE(TUnsentWaybills(client_.path().string() + "/").Empty());

  refusing = true;
  Drop("later.csv", "B1,李四,火星市,0,y", 5);
  Tick();
  const std::string number = ExportedIn(client_.path().string() + "/out/later.csv").at("B1").at(0);
  EXPECT_TRUE(HasActivity("錯誤 託運單 " + number + " 傳輸失敗，原因：重複"));
  EXPECT_TRUE(TUnsentWaybills(client_.path().string() + "/").Empty());
}

// Many programs end an order file without a line break: such a file is
// taken once it stands still, whether UTF-8 or CP950. One that ends inside
// a character waits, shown once as waiting, and is taken all the same once
// it has stood still for a few ticks.
TEST_F(ImportResumeTest, OrderFilesWithoutAFinalLineBreak) {
  service_.Start(port_, 30s);
  const std::string utf8 = "h\r\nA1,王小明,台北市中山區一江街19號,0,x";
  const std::string cp950 = platform::Utf8ToAnsi(utf8 + "明");
  struct Case {
    const char* what;
    std::string bytes;
    bool cut;
  };
  // A cut file is read as what is there (its last line may then fail the
  // field count, as a cut UTF-8 line does here); it is taken all the same.
  const Case cases[] = {
      {"UTF-8", utf8, false},
      {"CP950", platform::Utf8ToAnsi(utf8), false},
      {"UTF-8 cut inside a character", utf8 + "\xE6\x98", true},
      {"CP950 cut inside a character", cp950.substr(0, cp950.size() - 1), true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "o" + std::to_string(++n) + ".csv";
    WriteFile(In() + name, c.bytes);
    for (int look = 0; look < (c.cut ? TOrderFolderWatch::kCutFileLooks : 1); ++look) {
      worker_->ImportNewestFile();
      EXPECT_TRUE(fs::exists(In() + name)) << look;
    }
    worker_->ImportNewestFile();
    EXPECT_FALSE(fs::exists(In() + name));
    const std::vector<std::string> rows = Activities();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "等待 匯入檔尚未完整, 等待寫完=>" + In() + name), c.cut ? 1 : 0);
    clock_.Advance(1s);
  }
  EXPECT_EQ(printer_.printed.size(), 4u);
  EXPECT_NE(ReadFile(client_.path() / "out/o2.csv").find("\r\nA1,"), std::string::npos);
  EXPECT_NE(ReadFile(client_.path() / "out/o2.csv").find(",王小明,"), std::string::npos);
}

// Two clients on one import folder: a file the other one took between this
// one's look and its move is passed over quietly, and the import goes on.
TEST_F(ImportResumeTest, AFileAnotherClientTookIsPassedOverQuietly) {
  service_.Start(port_, 30s);
  WriteFile(In() + "orders.csv", Orders(1));
  worker_->ImportNewestFile();
  fs::create_directories(client_.path() / "other");
  core_->WatchActions().SetOnChange([&] {
    if (core_->WatchActions().Rows().front().kind == "取檔" && fs::exists(In() + "orders.csv"))
      fs::rename(In() + "orders.csv", client_.path() / "other/orders.csv");
  });
  worker_->ImportNewestFile();
  EXPECT_TRUE(fs::exists(client_.path() / "other/orders.csv"));
  for (const std::string& row : Activities()) EXPECT_FALSE(row.starts_with("錯誤")) << row;
  EXPECT_TRUE(timer_.enabled);
  EXPECT_TRUE(printer_.printed.empty());
  Drop("later.csv", "B1,李四,火星市,0,y", 5);
  Tick();
  EXPECT_EQ(printer_.printed.size(), 1u);
}

// The export folder is the import folder: the export goes under the taken
// file's archive name and is never imported again.
TEST_F(ImportResumeTest, AnExportIntoTheImportFolderIsNotImportedAgain) {
  service_.Start(port_, 30s);
  SetIni("Export_txtFilePath", In());
  WriteFile(In() + "orders.csv", Orders(2));
  for (int tick = 0; tick < 4; ++tick) {
    Tick();
    clock_.Advance(1s);
  }
  EXPECT_EQ(Archived(), std::vector<std::string>{"orders.csv_20250101_120000"});
  EXPECT_EQ(printer_.printed.size(), 2u);
  EXPECT_EQ(ExportedIn(In() + "orders.csv_20250101_120000").size(), 2u);
  EXPECT_FALSE(fs::exists(In() + "orders.csv"));
  EXPECT_EQ(Uploaded().size(), 2u);
}

// The program itself (Rivo_Lumo, started with autostart on the offscreen
// platform, printing the shipped label template to the PDF printer), killed
// with SIGKILL at several points of a 250-order file and started again each
// time: every order is exported once with one number, printed and sent
// with that number, and no order ever gets a second one.
class ClientKilledTest : public ImportResumeTest {
 protected:
  void SetUp() override {
    ImportResumeTest::SetUp();
    QGX_REQUIRE_INSTALLED(qgx::test::HavePdfPrinter(), "the PDF printer QGX_PDF (scripts/test-services.sh start)");
    fs::copy_file(fs::path(QGX_DIST_DIR) / "waybill_label.fr3", client_.path() / "waybill_label.fr3",
                  fs::copy_options::overwrite_existing);
    WriteFile(client_ / "API.ini",
              ReadFile(client_ / "API.ini") + "Import_PRINTPORT=" + std::to_string(qgx::test::FreePort()) + "\r\n");
  }
  void TearDown() override {
    if (program_.Id() != 0 && program_.Running()) program_.Kill();
    if (!pdf_.empty() && std::getenv("QGX_TEST_KEEP_PDF") == nullptr) fs::remove(pdf_);
    ImportResumeTest::TearDown();
  }
  void StartProgram() {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (!entry.starts_with("QGX_APP_DIR=") && !entry.starts_with("QT_QPA_PLATFORM=")) environment.push_back(entry);
    }
    environment.push_back("QGX_APP_DIR=" + client_.path().string());
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    program_ = platform::ChildProcess::Spawn(
        {.program = QGX_CLIENT_PROGRAM, .arguments = {"Rivo_Lumo", "autostart"}, .environment = environment});
  }
  int ExportLines() const {
    const std::string text = ReadFile(client_.path() / "out/orders.csv");
    const auto breaks = std::count(text.begin(), text.end(), '\n');
    return breaks > 0 ? static_cast<int>(breaks) - 1 : 0;
  }
  // The stage and print job of the one file the program took.
  std::pair<TFileStage, int> Recorded() const {
    try {
      auto db = platform::sqlite::Database::Open(client_.path().string() + "/API_Import.sqlite",
                                                 platform::sqlite::OpenMode::ReadOnly);
      auto s = db.Prepare("select stage, print_job from taken_file order by id desc limit 1");
      if (s.Step()) return {static_cast<TFileStage>(s.ColumnInt64(0)), static_cast<int>(s.ColumnInt64(1))};
    } catch (const platform::sqlite::SqliteError&) {
      // Not there yet.
    }
    return {TFileStage::Taking, 0};
  }

  platform::ChildProcess program_;
  fs::path pdf_;
};

TEST_F(ClientKilledTest, KilledAnywhereEveryOrderComesOutOnceWithOneNumber) {
  service_.Start(port_, 30s);
  WriteFile(In() + "orders.csv", Orders(250));
  struct KillPoint {
    const char* what;
    std::function<bool()> reached;
  };
  const KillPoint points[] = {
      {"after 60 export lines", [&] { return ExportLines() >= 60; }},
      {"after 200 export lines", [&] { return ExportLines() >= 200; }},
      {"once the print is handed over", [&] { return Recorded().first >= TFileStage::Printed; }},
      {"after 69 uploads", [&] { return fake_.RequestsTo("/quoba_waybills").size() >= 69; }},
  };
  for (const KillPoint& point : points) {
    SCOPED_TRACE(point.what);
    StartProgram();
    ASSERT_TRUE(qgx::test::WaitUntil(point.reached, 300s));
    program_.Kill();
  }
  StartProgram();
  ASSERT_TRUE(qgx::test::WaitUntil([&] { return Recorded().first == TFileStage::Done; }, 300s));
  program_.Kill();

  ExpectEachOrderOnceWithOneNumber(250);
  EXPECT_EQ(ExportLines(), 250);
  std::vector<std::string> archived = Archived();
  ASSERT_EQ(archived.size(), 1u);
  EXPECT_FALSE(archived.front().ends_with(".importing")) << archived.front();
  // Printed: the print on record has every label.
  const int job = Recorded().second;
  ASSERT_NE(job, 0);
  pdf_ = qgx::test::WaitForPdfOfJob(job, 300s);
  ASSERT_FALSE(pdf_.empty()) << "no PDF of job " << job;
  const auto info = qgx::test::RunTool("pdfinfo", {pdf_.string()});
  EXPECT_NE(info.output.find("Pages:           250"), std::string::npos) << info.output;
}

}  // namespace
}  // namespace qgx::client::test
