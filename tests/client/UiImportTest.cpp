// The window while order files are imported, against a stand-in gateway
// that answers the import's commands; saved as PNG when QGX_SCREENSHOT_DIR
// is set (under xvfb-run).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "ClientFixture.h"
#include "UiFixture.h"
#include "client/ClientCore.h"
#include "client/ClientPrinting.h"
#include "client/ImportRecord.h"
#include "client/ImportWorker.h"
#include "client/Rivo_Main.h"
#include "foundation/requests/NameValueList.h"
#include "foundation/requests/RequestParams.h"
#include "platform/HttpServer.h"
#include "support/FileText.h"
#include "support/FreePort.h"

namespace qgx::client::test {
namespace {

class NoPrinter final : public TReportPrinter {
 public:
  std::vector<report::BarcodeFailure> Print(const std::string&, const std::string&, int count,
                                            const TReportValueFn&) override {
    printed += count;
    return {};
  }
  int printed = 0;
};

class UiImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QApplication::instance() == nullptr) GTEST_SKIP() << "no application";
    // The gateway starts first so that its port can be written into Import_QGXPORT below.
    const int port = gateway_.StartOnFreePort();
    std::filesystem::create_directories(In());
    // Import_PRINTPORT gets its own free port, apart from the gateway's. Printing and the text
    // export to dir/out/ are both switched on, so each imported order should reach the printer.
    qgx::test::WriteFile(
        dir_ / "API.ini",
        "[setting]\r\nFieldDefs_Import=Order,ReceiverName,ReceiverAddress,Price\r\nImport_FilePath=" + In() +
            "\r\nFileType=CSV\r\nImport_CustomerID=C1\r\nImport_QGXHOST=127.0.0.1\r\n"
            "Import_QGXPORT=" +
            std::to_string(port) + "\r\nImport_PRINTPORT=" + std::to_string(qgx::test::FreePort()) +
            "\r\nFieldDefs_Export=Order,TrackingNumber,ReceiverName,KemuPostCode\r\n"
            "Export_txtFilePath_YN=Y\r\nExport_txtFilePath=" +
            dir_.path().string() +
            "/out/\r\n"
            "Export_Printer_YN=Y\r\nExport_Paper=熱轉印\r\n");
    qgx::test::WriteFile(dir_ / "waybill_label.fr3", "<template/>");
    // Three CRLF rows whose columns follow FieldDefs_Import: Order, ReceiverName, ReceiverAddress,
    // Price. Only A1002 carries a price, 350.
    qgx::test::WriteFile(In() + "orders.csv",
                         "A1001,王小明,台北市中山區一江街19號,0\r\nA1002,李大華,台北市中山區一江街21號,350\r\n"
                         "A1003,陳美玲,台北市中山區一江街23號,0\r\n");
  }
  // The path keeps its trailing slash, so callers append names directly, as in In() + "orders.csv"
  // or In() + "bak".
  std::string In() const { return dir_.path().string() + "/in/"; }
  void Open(const std::vector<std::string>& arguments = {}) {
    // The program folder passed in ends in a slash. The window keeps pointers to dialogs_ and
    // printer_, which outlive it because form_ is the last member and is destroyed first.
    form_ = std::make_unique<TForm4>(dir_.path().string() + "/", arguments, clock_, &dialogs_, &printer_);
    form_->show();
  }
  template <typename W>
  W* Find(const char* name) {
    return FindNamed<W>(*form_, name);
  }
  // Two ticks: the first sees the file, the second takes it.
  void Tick() {
    form_->Worker().ImportNewestFile();
    form_->Worker().ImportNewestFile();
    // Lets queued work from the import reach the widgets before the test reads them.
    QApplication::processEvents();
  }
  void Shoot(const char* name) {
    // Without the variable nothing is saved, so the shot costs nothing in ordinary runs.
    if (const char* shots = std::getenv("QGX_SCREENSHOT_DIR")) {
      EXPECT_TRUE(form_->grab().save(QString::fromStdString(std::string(shots) + "/" + name)));
    }
  }

  // serial_ is declared above gateway_, so it is set before the handler can read it. Each
  // query_waybill_id_range call appends "0000005" to the current serial and then increments it:
  // the first answer is 500000005, the next 510000005.
  int serial_ = 50;
  // The handler parses the request's parameters and answers by cmd. Any other command gets a bare
  // status=OK.
  platform::HttpServer gateway_{[this](const platform::HttpRequest& request, platform::HttpResponse& response) {
    NameValueList params;
    ParseRequestParams(params, RequestParamText(request));
    const std::string cmd = params.Values("cmd");
    if (cmd == "query_qgx_info")
      response.body = "status=OK&qgx_version=1.0.0.1&address_db_version=11053112&sandbox_mode=0&internet_online=0";
    else if (cmd == "query_kemu5")
      response.body = "status=OK&kemu5_1=10409";
    else if (cmd == "query_base")
      response.body = "status=OK&base_1=A01";
    else if (cmd == "query_customers")
      response.body = "status=OK&customer_0=C1,One,1,1";
    else if (cmd == "query_waybill_id_range")
      response.body = "status=OK&waybill_id=" + std::to_string(serial_++) + "0000005";
    else
      response.body = "status=OK";
  }};
  qgx::test::TempDir dir_{"qgx_client"};
  qgx::test::ManualClock clock_{kNoon};
  RecordingDialogs dialogs_;
  NoPrinter printer_;
  std::unique_ptr<TForm4> form_;
};

// A plain window, no autostart: the two import calls in Tick take orders.csv and print one label
// per order.
TEST_F(UiImportTest, TheWindowDuringAnImport) {
  Open();
  Tick();
  // On failure, the message shows the first recorded error.
  EXPECT_TRUE(dialogs_.errors.empty()) << (dialogs_.errors.empty() ? "" : dialogs_.errors.front());
  EXPECT_EQ(printer_.printed, 3);
  auto* list = Find<QTreeWidget>("lvWatchActions");
  // Row 0 is the newest activity and column 1 its kind, so printing is the last thing the import
  // did.
  EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), "列印");
  Shoot("client-during-import.png");
}

// An order file that cannot be taken into bak/ stops the import: the system
// page says so (the print service still runs), and 啟動 starts the import
// again.
TEST_F(UiImportTest, TheSystemPageShowsThatTheImportStopped) {
  // A file named bak stands where the backup folder must go, so orders.csv cannot be moved into
  // it.
  std::filesystem::remove_all(In() + "bak");
  qgx::test::WriteFile(In() + "bak", "in the way");
  // autostart puts the window into its running state before any tick.
  Open({"autostart"});
  auto* status = Find<QLabel>("labSys_ActiveHint");
  auto* start = Find<QPushButton>("btnSys_Start");
  EXPECT_EQ(status->text().toStdString(), "運行中");
  EXPECT_FALSE(start->isEnabled());
  Tick();
  EXPECT_EQ(printer_.printed, 0);
  EXPECT_EQ(status->text().toStdString(), "匯入已停止");
  EXPECT_TRUE(start->isEnabled());
  // Stop stays enabled because only the import stopped; the print service still runs.
  EXPECT_TRUE(Find<QPushButton>("btnSys_Stop")->isEnabled());
  EXPECT_EQ(Find<QTreeWidget>("lvWatchActions")->topLevelItem(0)->text(2).toStdString(),
            "匯入檔無法移至備份資料夾, 已停止匯入=>" + In() + "orders.csv");
  Shoot("client-import-stopped.png");

  // The click alone restarts; no tick is needed for the status to return to running.
  QTest::mouseClick(start, Qt::LeftButton);
  EXPECT_EQ(status->text().toStdString(), "運行中");
  EXPECT_FALSE(start->isEnabled());
  EXPECT_EQ(Find<QTreeWidget>("lvWatchActions")->topLevelItem(0)->text(2).toStdString(), "系統運行中");
}

// A file a crash left half done: the first tick after the start carries it
// on before anything else, and the activity list names it and what was
// left of it.
TEST_F(UiImportTest, TheSystemPageNamesAFileCarriedOn) {
  std::filesystem::create_directories(In() + "bak");
  const std::string archived = In() + "bak/orders.csv_20250101_115900";
  // Imitates a crash after the take: the file already sits in bak/ under its .importing name.
  std::filesystem::rename(In() + "orders.csv", archived + ".importing");
  {
    // The record is written and leaves its scope before the window opens, so the window finds the
    // file only through what was stored, at stage Taken.
    TImportRecord record(dir_.path().string() + "/");
    TRecordedFile file;
    file.found = In() + "orders.csv";
    file.working = archived + ".importing";
    file.archived = archived;
    file.exportFile = dir_.path().string() + "/out/orders.csv";
    file.id = record.BeginTake(file);
    record.SetStage(file.id, TFileStage::Taken);
  }
  Open({"autostart"});
  // One call, not Tick: the carried-on file must be handled by the first call, before any new file
  // is looked for.
  form_->Worker().ImportNewestFile();
  QApplication::processEvents();
  EXPECT_EQ(printer_.printed, 3);
  // Carrying on ends with the .importing file under its archived name.
  EXPECT_TRUE(std::filesystem::exists(archived));
  auto* list = Find<QTreeWidget>("lvWatchActions");
  bool named = false;
  // Other activities surround the carried-on row, so every row is searched rather than a fixed
  // position.
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    named = named || (list->topLevelItem(i)->text(1).toStdString() == "續作" &&
                      list->topLevelItem(i)->text(2).toStdString() ==
                          archived + ".importing=>已編號 0 筆, 已匯出 0 筆, 續作: 編號, 匯出, 列印, 上傳");
  EXPECT_TRUE(named);
  Shoot("client-file-carried-on.png");
}

// A client started on the API.ini a first start writes imports nothing: the
// system page says so, and the activity list names what is missing.
TEST_F(UiImportTest, TheSystemPageShowsWhatTheImportMisses) {
  // An empty FieldDefs entry and a print port, with no import columns, file type or folder.
  qgx::test::WriteFile(dir_ / "API.ini",
                       "[setting]\r\nFieldDefs=\r\nImport_PRINTPORT=" + std::to_string(qgx::test::FreePort()) + "\r\n");
  Open({"autostart"});
  Tick();
  EXPECT_EQ(printer_.printed, 0);
  EXPECT_EQ(Find<QLabel>("labSys_ActiveHint")->text().toStdString(), "匯入無法執行");
  EXPECT_TRUE(Find<QPushButton>("btnSys_Start")->isEnabled());
  auto* list = Find<QTreeWidget>("lvWatchActions");
  ASSERT_GE(list->topLevelItemCount(), 4);
  const char* expected[] = {"無法匯入=>未設定匯入欄位(FieldDefs_Import)",
                            "無法匯入=>未設定檔案類型(FileType: CSV 或 TXT)",
                            "無法匯入=>未設定匯入資料夾(Import_FilePath)", "系統運行中"};
  // Newest first: the three missing settings are listed above the earlier 系統運行中 row.
  for (int row = 0; row < 4; ++row) EXPECT_EQ(list->topLevelItem(row)->text(2).toStdString(), expected[row]);
  EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), "錯誤");
  Shoot("client-import-unready.png");
}

}  // namespace
}  // namespace qgx::client::test
