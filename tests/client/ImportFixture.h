// The import's end-to-end fixtures: the real QGX_SERVICE on a temporary
// program folder (the fixture address database, one customer with number
// ranges) and the client's objects on a program folder of their own, with a
// printer that records what it was asked to print; UnsentWaybillsTest adds
// a fake back end behind the gateway for the uploads.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "AddressFixture.h"
#include "ClientFixture.h"
#include "ServiceProcess.h"
#include "client/ClientPrinting.h"
#include "client/ImportWorker.h"
#include "support/FakeBackEnd.h"
#include "support/FileText.h"

namespace qgx::client::test {

namespace import_fixture {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using qgx::test::ReadFile;
using qgx::test::WriteFile;
}  // namespace import_fixture
using namespace import_fixture;

class RecordingReportPrinter final : public TReportPrinter {
 public:
  std::vector<report::BarcodeFailure> Print(const std::string& templateFile, const std::string& printer, int count,
                                            const TReportValueFn& value) override {
    for (int i = 0; i < count; ++i) {
      std::string number;
      value(i, "tracking_number", number);
      printed.push_back(number);
    }
    templates.push_back(fs::path(templateFile).filename().string() + "@" + printer);
    if (whilePrinting) whilePrinting();
    return {};
  }
  std::vector<std::string> printed, templates;
  std::function<void()> whilePrinting;
};

class ImportEndToEndTest : public gateway::test::AddressGatewayTest {
 protected:
  void SetUp() override {
    AddressGatewayTest::SetUp();
    gateway::test::WriteServiceSettings(Dir(), port_, ServiceSettings());
    ExecSql(
        "insert into customer (id, customer_id, customer_name, auth_code, verified, is_zqv_customer) values "
        "(1, 'C1', '甲公司', 'k1', 1, 1)");
    ExecSql(
        "insert into waybill_range (id, customer_id, waybill_type, waybill_id_start, waybill_id_end, "
        "waybill_id_current, full, waybill_id_kind) values (1, 'C1', 'A', 50, 52, 50, 0, 1), "
        "(2, 'C1', 'B', 60, 69, 60, 0, 1)");
    ExecAddressSql("insert into Base_Mapping values ('10409', '北一', '01', '1234')");
    fs::create_directories(client_.path() / "in");
    WriteFile(client_.path() / "waybill_label.fr3", "<template/>");
    WriteFile(
        client_ / "API.ini",
        "[setting]\r\nFieldDefs_Import=Order,ReceiverName,ReceiverAddress,Price,Spec\r\n"
        "Import_FilePath=" +
            In() +
            "\r\nSplit=,\r\nFrequency=1\r\nFileType=CSV\r\nImport_CustomerID=C1\r\n"
            "Import_QGXHOST=127.0.0.1\r\nImport_QGXPORT=" +
            std::to_string(port_) +
            "\r\nImport_Hearder=Y\r\n"
            "FieldDefs_Export=Order,TrackingNumber,ReceiverName,KemuPostCode,KemuBaseCode,KemuPostCode_Printe,Price\r\n"
            "Export_Printer_YN=Y\r\nExport_Printer=QGX_PDF\r\nExport_Paper=熱轉印\r\n"
            "Export_txtFilePath_YN=Y\r\nExport_txtFilePath=" +
            client_.path().string() + "/out/\r\nExport_Header=Y\r\n");
    StartClient();
  }
  // The client's objects on its program folder, as a start of the program
  // makes them (nothing of an earlier run stays in memory).
  void StartClient() {
    worker_.reset();
    printing_.reset();
    core_ = std::make_unique<TClientCore>(client_.path().string() + "/", clock_, dialogs_, timer_);
    core_->LoadSettings();
    printing_ = std::make_unique<TClientPrinting>(*core_, Printer());
    worker_ = std::make_unique<TImportWorker>(*core_, *printing_, &pump_.Jobs());
  }
  void TearDown() override {
    if (service_.Process().Id() != 0 && !service_.Stop(30s)) service_.Process().Kill();
    AddressGatewayTest::TearDown();
  }
  // The Admin settings the service starts with, besides its port.
  virtual std::vector<std::pair<std::string, std::string>> ServiceSettings() const {
    return {{"MaxCountAddrParsing", "3"}};
  }
  virtual TReportPrinter& Printer() { return printer_; }

  std::string In() const { return client_.path().string() + "/in/"; }
  // Two ticks: the first sees the file, the second takes it.
  void Tick() {
    worker_->ImportNewestFile();
    worker_->ImportNewestFile();
  }
  std::vector<std::string> Archived() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(client_.path() / "in/bak")) names.push_back(e.path().filename());
    return names;
  }
  std::vector<std::string> Activities() const {
    std::vector<std::string> rows;
    for (const TWatchAction& a : core_->WatchActions().Rows()) rows.insert(rows.begin(), a.kind + " " + a.text);
    return rows;
  }
  std::string LastActivity() const {
    const auto& rows = core_->WatchActions().Rows();
    return rows.empty() ? std::string() : rows.front().kind + " " + rows.front().text;
  }
  std::string Ranges() const { return QueryText("select group_concat(waybill_id_current) from waybill_range"); }
  std::string AppLog() const { return ReadFile(client_.path() / "API_Log/Log_AP_20250101.txt"); }
  // API.ini with one key set otherwise, loaded again.
  void SetIni(const std::string& key, const std::string& value) {
    std::string ini = ReadFile(client_ / "API.ini");
    const std::size_t at = ini.find("\r\n" + key + "=");
    const std::size_t end = ini.find("\r\n", at + 2);
    ini.replace(at, end - at, "\r\n" + key + "=" + value);
    WriteFile(client_ / "API.ini", ini);
    core_->LoadSettings();
  }
  // An order file of one line each, its time given (newer files later).
  void Drop(const std::string& name, const std::string& line, int secondsFromNow) {
    WriteFile(In() + name, "h\r\n" + line + "\r\n");
    fs::last_write_time(In() + name, fs::file_time_type::clock::now() + std::chrono::seconds(secondsFromNow));
  }

  qgx::test::TempDir client_{"qgx_client"};
  qgx::test::ManualClock clock_{kNoon};
  RecordingDialogs dialogs_;
  RecordingTimer timer_;
  RecordingReportPrinter printer_;
  std::unique_ptr<TClientCore> core_;
  std::unique_ptr<TClientPrinting> printing_;
  PrintJobPump pump_;
  std::unique_ptr<TImportWorker> worker_;
  gateway::test::ServiceProcess service_;
};

// The same with a fake back end behind the gateway, which takes every
// upload; Received lists what it got.
class UnsentWaybillsTest : public ImportEndToEndTest {
 protected:
  void SetUp() override {
    fake_.SetJson("/quoba_waybills", R"({"status":"ok","waybill_statuses":[]})");
    ImportEndToEndTest::SetUp();
  }
  std::vector<std::pair<std::string, std::string>> ServiceSettings() const override {
    return {
        {"MaxCountAddrParsing", "3"}, {"WebServiceHost", fake_.Host()}, {"OBTActive", "true"}, {"OBTmask", "false"}};
  }
  // Tracking number and print time of each waybill the back end received.
  std::vector<std::string> Received() const {
    std::vector<std::string> waybills;
    for (const auto& post : fake_.RequestsTo("/quoba_waybills")) {
      const nlohmann::json record =
          nlohmann::json::parse(qgx::test::FakeBackEnd::DecodeForm(post.body).at(2).second).at(0);
      waybills.push_back(record.at("tracking_number").get<std::string>() + "@" +
                         record.at("printed_at").get<std::string>());
    }
    return waybills;
  }

  qgx::test::FakeBackEnd fake_;
};

}  // namespace qgx::client::test
