// qgx_demo_setup <program folder>: lays out a program folder for the demo
// run of the gateway: the settings with the back end off and the HTTP port
// 8800, and a main database with the schema, where none exists yet.
// Demo tooling, not part of the product.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "gateway/CoreSettings.h"
#include "gateway/QGX_SERVICE_Core.h"
#include "platform/Sqlite.h"

namespace {

const char* const kDemoSchemaSql = R"sql(
CREATE TABLE customer (id integer primary key, customer_id text, customer_name text, auth_code text,
  verified integer, is_zqv_customer integer, memo text, create_time text, dispatchinfo text, dispatchflag text);
CREATE TABLE waybill_range ("id" integer primary key, "customer_id" varchar(12) not null,
  "waybill_type" varchar(1) not null, "waybill_id_start" numeric not null, "waybill_id_end" numeric not null,
  "waybill_id_current" numeric not null default 0, "full" integer not null default 0, "create_time" datetime,
  "waybill_id_kind" integer default 1);
CREATE TABLE system_config (code VARCHAR(255) NOT NULL, data TEXT NOT NULL DEFAULT NULL, PRIMARY KEY (code ASC));
CREATE TABLE update_log (update_time text, log_type integer, log text);
CREATE TABLE db_version (version_str text, create_time text);
)sql";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <program folder>\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path dir = fs::absolute(argv[1]);
  ::setenv("QGX_APP_DIR", dir.c_str(), 1);
  try {
    fs::create_directories(dir / "Data");
    auto settings = qgx::gateway::OpenSystemSettings();
    settings->Load();
    // The demo never reaches a back end and always listens on 8800.
    settings->SetText("Admin", "InternetOnline", "false");
    settings->SetText("Admin", "QGXPort", "8800");
    for (auto [key, value] : {std::pair{"IsSandBoxMode", "false"}, {"OBTActive", "false"}, {"qbQGX", "false"},
                              {"OBTmask", "false"}, {"ScheduleIntervalMinutes", "60"}, {"WaybillRemainLow", "100"},
                              {"MaxCountWaybillAlloc", "100"}, {"MaxCountAddrParsing", "200"}})
      if (!settings->HasKey("Admin", key) || settings->Text("Admin", key).empty()) settings->SetText("Admin", key, value);
    settings->Save();
    const fs::path db = dir / "Data/qgx.sqlite";
    if (!fs::exists(db)) {
      auto main = qgx::platform::sqlite::Database::Open(db.string(), qgx::platform::sqlite::OpenMode::ReadWriteCreate);
      main.Exec(kDemoSchemaSql);
      main.Exec(qgx::gateway::kCustomerWaybillRemainViewSql);
    }
    std::printf("demo program folder ready: %s\n", dir.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qgx_demo_setup: %s\n", e.what());
    return 1;
  }
}
