// One order file of 1,000 lines through the desktop client's import, as the
// timer runs it: the real QGX_SERVICE on a temporary program folder with the
// build's libMapulo.so and the demo's address database (the full-size one
// converted from the postal directory, which `make run` copies into
// build/dist), one customer with number ranges, the upload on to a fake back
// end; the client's folder with the shipped label template and the PDF
// printer QGX_PDF of scripts/test-services.sh.
//
// One run per case. The time is that of the tick that takes the file: per
// line the routing code, base, customer check and tracking number from the
// gateway and the export line; then the archive, the 1,000 labels laid out
// and handed to CUPS as one job, and one transfer_waybill per label (each
// the gateway's POST to the back end), every step written down in the
// client's import record (API_Import.sqlite) as the program does it. Counters: s_per_1000_orders;
// pdf_ready_s, from the start of the tick until cups-pdf has written the
// job's PDF (its PostScript round trip runs after the tick);
// transferred, the back end's uploads (1,000 when all went through);
// errors, failures the client reported (must be 0). The case export_only
// leaves the printer and the transfers out.
//   build/bench/client/bench_client_import
#include <benchmark/benchmark.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BenchGateway.h"
#include "client/ClientCore.h"
#include "client/ClientPrinting.h"
#include "client/EngineReportPrinter.h"
#include "client/ImportWorker.h"
#include "foundation/settings/QGX_Common.h"
#include "foundation/settings/XmlIni.h"
#include "platform/Clock.h"
#include "platform/Process.h"
#include "support/FakeBackEnd.h"
#include "support/FileText.h"
#include "support/PdfPrinter.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kOrders = 1000;

// Counts what the client would have shown; nothing blocks.
class CountingDialogs final : public qgx::client::TClientDialogs {
 public:
  void ShowMessage(const std::string&, const std::string&) override { ++shown; }
  void ShowNotice(const std::string&, const std::string&) override { ++shown; }
  bool AskYesNo(const std::string&) override { return false; }
  void ShowError(const std::string&) override { ++shown; }
  int shown = 0;
};

class IdleTimer final : public qgx::client::TImportTimer {
 public:
  void SetEnabled(bool on) override { enabled_ = on; }
  bool Enabled() const override { return enabled_; }
  void SetInterval(int) override {}

 private:
  bool enabled_ = false;
};

// QGX_SERVICE on its program folder; stopped when the benchmark ends.
class Gateway {
 public:
  explicit Gateway(const std::string& backEndHost) : folder_("qgx_bench_client_gw") {
    const fs::path dir = folder_.Dir().path();
    fs::copy_file(fs::path(QGX_DIST_DIR) / "libMapulo.so", dir / "libMapulo.so");
    fs::copy_file(qgx::bench::FullScaleDir() / "address.sqlite", dir / "Data/address.sqlite");
    fs::copy_file(fs::path(QGX_DIST_DIR) / "Data/QGX_Config_Default.xi", dir / "Data/QGX_Config_Default.xi");
    folder_.CreateMainDatabase(
        "insert into customer (id, customer_id, customer_name, auth_code, verified, is_zqv_customer) "
        "values (1, 'C1', '測試客戶', 'k1', 1, 1);"
        "insert into waybill_range (id, customer_id, waybill_type, waybill_id_start, waybill_id_end, "
        "waybill_id_current, full, waybill_id_kind) values (1, 'C1', 'A', 100000, 999999, 100000, 0, 1), "
        "(2, 'C1', 'B', 2000000, 2999999, 2000000, 0, 1);");
    qgx::TXmlIni settings;
    qgx::UpdateConfigFile(settings, {{"Admin", "QGXPort", std::to_string(Port())},
                                     {"Admin", "reView", "true"},
                                     {"Admin", "InternetOnline", "false"},
                                     {"Admin", "MaxCountAddrParsing", "200"},
                                     {"Admin", "OBTActive", "true"},
                                     {"Admin", "OBTmask", "false"},
                                     {"Admin", "WebServiceHost", backEndHost}});
    process_ = qgx::platform::ChildProcess::Spawn(
        {.program = std::string(QGX_DIST_DIR) + "/QGX_SERVICE", .arguments = {"QGX_SERVICE", "--foreground"}});
    const auto until = Clock::now() + 60s;
    while (!Answers() && process_.Running() && Clock::now() < until) std::this_thread::sleep_for(20ms);
  }
  ~Gateway() {
    if (process_.Running()) {
      ::kill(process_.Id(), SIGTERM);
      if (!process_.WaitFor(30s)) process_.Kill();
    }
  }
  Gateway(const Gateway&) = delete;
  Gateway& operator=(const Gateway&) = delete;

  int Port() const { return folder_.Port(); }
  bool Answers() const { return !qgx::bench::Get(Port(), "/").empty(); }

 private:
  qgx::bench::BenchGateway folder_;
  qgx::platform::ChildProcess process_;
};

// 1,000 order lines over the addresses of the directory's check cases, the
// price alternating between none (type A) and a sum (type B).
std::string OrderFile() {
  const std::vector<qgx::bench::FullScaleCase> cases = qgx::bench::FullScaleCases(kOrders);
  std::string text = "訂單,收件人,地址,電話,代收,商品\r\n";
  for (int i = 0; i < kOrders; ++i) {
    const std::string& address = cases[static_cast<std::size_t>(i) % cases.size()].address;
    text += "OD" + std::to_string(100000 + i) + ",收件人" + std::to_string(i) + "," + address + ",0912345678," +
            (i % 2 == 0 ? "0" : "150") + ",茶葉\r\n";
  }
  return text;
}

void BM_ImportOrderFile(benchmark::State& state, bool print) {
  if (!qgx::bench::HaveFullScale()) {
    state.SkipWithError("no converted address database in QGX_FULLSCALE_DIR");
    return;
  }
  if (print && !qgx::test::HavePdfPrinter()) {
    state.SkipWithError("no printer QGX_PDF (scripts/test-services.sh start adds it)");
    return;
  }
  qgx::test::FakeBackEnd backEnd;
  backEnd.SetJson("/quoba_waybills", R"({"status":"ok","waybill_statuses":[]})");
  Gateway gateway(backEnd.Host());
  if (!gateway.Answers()) {
    state.SkipWithError("QGX_SERVICE does not answer");
    return;
  }

  const qgx::test::TempDir client("qgx_bench_client");
  const std::string in = client.path().string() + "/in/";
  fs::create_directories(in);
  fs::copy_file(fs::path(QGX_DIST_DIR) / "waybill_label.fr3", client.path() / "waybill_label.fr3");
  qgx::test::WriteFile(
      client.path() / "API.ini",
      "[setting]\r\nFieldDefs_Import=Order,ReceiverName,ReceiverAddress,ReceiverTel,Price,ProductName\r\n"
      "Import_FilePath=" +
          in +
          "\r\nSplit=,\r\nFrequency=1\r\nFileType=CSV\r\nImport_CustomerID=C1\r\n"
          "Import_QGXHOST=127.0.0.1\r\nImport_QGXPORT=" +
          std::to_string(gateway.Port()) +
          "\r\nImport_Hearder=Y\r\n"
          "FieldDefs_Export=Order,TrackingNumber,ReceiverName,KemuPostCode,KemuBaseCode,KemuPostCode_Printe,Price\r\n"
          "Export_Printer_YN=" +
          std::string(print ? "Y" : "N") + "\r\nExport_Printer=" + qgx::test::kPdfPrinter +
          "\r\nExport_Paper=熱轉印\r\nExport_txtFilePath_YN=Y\r\nExport_txtFilePath=" + client.path().string() +
          "/out/\r\nExport_Header=Y\r\n");
  CountingDialogs dialogs;
  IdleTimer timer;
  qgx::client::TClientCore core(client.path().string() + "/", qgx::platform::SystemClock(), dialogs, timer);
  core.LoadSettings();
  qgx::client::EngineReportPrinter engine;
  qgx::client::TClientPrinting printing(core, engine);
  qgx::client::TImportWorker worker(core, printing);
  const std::string orders = OrderFile();

  int run = 0;
  double importSeconds = 0, pdfReady = 0;
  for (auto _ : state) {
    const std::string file = in + "orders" + std::to_string(++run) + ".csv";
    qgx::test::WriteFile(file, orders);
    worker.ImportNewestFile();  // sees the file; the next tick takes it
    const Clock::time_point start = Clock::now();
    worker.ImportNewestFile();
    const Clock::time_point end = Clock::now();
    const double seconds = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(seconds);
    importSeconds += seconds;
    if (fs::exists(file)) state.SkipWithError("the order file was not taken");
    if (print) {
      const fs::path pdf = qgx::test::WaitForPdfOfJob(engine.LastJobId(), 30min);
      pdfReady = std::chrono::duration<double>(Clock::now() - start).count();
      if (pdf.empty()) state.SkipWithError("no PDF from the printer");
      fs::remove(pdf);
    }
  }
  state.counters["s_per_1000_orders"] = importSeconds / static_cast<double>(run) / kOrders * 1000.0;
  if (print) {
    state.counters["pdf_ready_s"] = pdfReady;
    state.counters["transferred"] = static_cast<double>(backEnd.RequestsTo("/quoba_waybills").size());
  }
  state.counters["errors"] = dialogs.shown;
}

BENCHMARK_CAPTURE(BM_ImportOrderFile, printed, true)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_ImportOrderFile, export_only, false)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
