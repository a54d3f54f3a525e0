// qgx_demo_setup <program folder> [port]: lays out a program folder for the
// demo run of the gateway: the settings with the back end off and the HTTP
// port (the one given; without one the folder keeps its own, 8800 on a new
// folder), and a main database with the schema, where none exists yet.
// Demo tooling, not part of the product.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "foundation/settings/QGX_Common.h"
#include "gateway/base/CoreSettings.h"
#include "platform/OwnFile.h"
#include "platform/Sqlite.h"

namespace {

int Usage(const char* program) {
  std::fprintf(stderr, "usage: %s <program folder> [port]\n", program);
  return 2;
}

// A port number 1 to 65535 in decimal digits.
bool IsPort(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const long port = std::strtol(text.c_str(), nullptr, 10);
  return port >= 1 && port <= 65535;
}

}  // namespace

int main(int argc, char** argv) {
  // Options are none of ours: "--help" must not become a folder.
  if (argc != 2 && argc != 3) return Usage(argv[0]);
  if (argv[1][0] == '-' || argv[1][0] == '\0') return Usage(argv[0]);
  const std::string port = argc == 3 ? argv[2] : "";
  if (argc == 3 && !IsPort(port)) {
    std::fprintf(stderr, "%s: the port must be a number from 1 to 65535, not \"%s\"\n", argv[0], argv[2]);
    return Usage(argv[0]);
  }
  namespace fs = std::filesystem;
  const fs::path dir = fs::absolute(argv[1]);
  ::setenv("QGX_APP_DIR", dir.c_str(), 1);
  try {
    // The folder of the settings and the databases is the owner's alone, as
    // the programs make it.
    fs::create_directories(dir);
    if (const std::string why = qgx::platform::MakeOwnPrivateFolder((dir / "Data").string()); !why.empty())
      throw std::runtime_error(why);
    auto settings = qgx::gateway::OpenSystemSettings();
    settings->Load();
    // The demo never reaches a back end.
    settings->SetText("Admin", "InternetOnline", "false");
    if (!port.empty()) settings->SetText("Admin", "QGXPort", port);
    for (auto [key, value] : {std::pair{"IsSandBoxMode", "false"},
                              {"OBTActive", "false"},
                              {"qbQGX", "false"},
                              {"OBTmask", "false"},
                              {"ScheduleIntervalMinutes", "60"},
                              {"WaybillRemainLow", "100"},
                              {"MaxCountWaybillAlloc", "100"},
                              {"MaxCountAddrParsing", "200"}})
      if (!settings->HasKey("Admin", key) || settings->Text("Admin", key).empty())
        settings->SetText("Admin", key, value);
    settings->Save();
    const fs::path db = dir / "Data/qgx.sqlite";
    if (!fs::exists(db)) {
      // The schema of the shipped defaults, which the folder must hold.
      const std::string schema = qgx::MainDbSchemaSql(qgx::ConfigDefaultFileName());
      if (schema.empty()) throw std::runtime_error("no readable " + qgx::ConfigDefaultFileName());
      auto main = qgx::platform::sqlite::Database::Open(db.string(), qgx::platform::sqlite::OpenMode::ReadWriteCreate);
      main.Exec(schema);
    }
    std::printf("demo program folder ready: %s\nQGX_SERVICE on http://127.0.0.1:%d/ (Ctrl-C stops it)\n", dir.c_str(),
                settings->AsInteger("Admin", "QGXPort"));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qgx_demo_setup: %s\n", e.what());
    return 1;
  }
}
