// The window while an order file is imported, against a stand-in gateway
// that answers the import's commands; saved as PNG when QGX_SCREENSHOT_DIR
// is set (under xvfb-run).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabWidget>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>

#include "ClientFixture.h"
#include "client/ClientCore.h"
#include "client/ClientPrinting.h"
#include "client/ImportWorker.h"
#include "client/Rivo_Main.h"
#include "foundation/NameValueList.h"
#include "foundation/RequestParams.h"
#include "platform/HttpServer.h"
#include "support/FileText.h"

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

TEST(UiImportTest, TheWindowDuringAnImport) {
  if (QApplication::instance() == nullptr) GTEST_SKIP() << "no application";
  int serial = 50;
  platform::HttpServer gateway([&](const platform::HttpRequest& request, platform::HttpResponse& response) {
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
      response.body = "status=OK&waybill_id=" + std::to_string(serial++) + "0000005";
    else
      response.body = "status=OK";
  });
  const int port = gateway.StartOnFreePort();
  qgx::test::TempDir dir("qgx_client");
  const std::string in = dir.path().string() + "/in/";
  std::filesystem::create_directories(in);
  qgx::test::WriteFile(dir / "API.ini",
                       "[setting]\r\nFieldDefs_Import=Order,ReceiverName,ReceiverAddress,Price\r\nImport_FilePath=" +
                           in + "\r\nFileType=CSV\r\nImport_CustomerID=C1\r\nImport_QGXHOST=127.0.0.1\r\n"
                           "Import_QGXPORT=" + std::to_string(port) +
                           "\r\nFieldDefs_Export=Order,TrackingNumber,ReceiverName,KemuPostCode\r\n"
                           "Export_txtFilePath_YN=Y\r\nExport_txtFilePath=" + dir.path().string() + "/out/\r\n"
                           "Export_Printer_YN=Y\r\nExport_Paper=熱轉印\r\n");
  qgx::test::WriteFile(dir / "waybill_label.fr3", "<template/>");
  qgx::test::WriteFile(in + "orders.csv",
                       "A1001,王小明,台北市中山區一江街19號,0\r\nA1002,李大華,台北市中山區一江街21號,350\r\n"
                       "A1003,陳美玲,台北市中山區一江街23號,0\r\n");
  qgx::test::ManualClock clock(kNoon);
  RecordingDialogs dialogs;
  NoPrinter printer;
  TForm4 form(dir.path().string() + "/", {}, clock, &dialogs, &printer);
  form.show();
  form.Worker().ImportNewestFile();
  form.Worker().ImportNewestFile();
  QApplication::processEvents();
  EXPECT_TRUE(dialogs.errors.empty()) << (dialogs.errors.empty() ? "" : dialogs.errors.front());
  EXPECT_EQ(printer.printed, 3);
  auto* list = form.findChild<QTreeWidget*>("lvWatchActions");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), "列印");
  if (const char* shots = std::getenv("QGX_SCREENSHOT_DIR")) {
    EXPECT_TRUE(form.grab().save(QString::fromStdString(std::string(shots) + "/client-during-import.png")));
  }
}

}  // namespace
}  // namespace qgx::client::test
