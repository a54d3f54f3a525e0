/*
 * Gives the gateway benchmarks their shared helpers: loopback HTTP calls that return only the
 * reply body, reading check cases from the full-size folder, and BenchGateway. BenchGateway makes
 * a temporary program folder, points QGX_APP_DIR at it and picks a free port. It then builds the
 * main database and can run the core module in this process with fixed Admin settings. The
 * intended order of calls is the constructor, then CreateMainDatabase, then Start.
 */
#include "BenchGateway.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "foundation/log/LogFunc.h"
#include "foundation/requests/URLEncodeUtils.h"
#include "foundation/settings/QGX_Common.h"
#include "gateway/base/CoreSettings.h"
#include "platform/Sqlite.h"
#include "support/FreePort.h"
#include "support/LoopbackHttp.h"

namespace qgx::bench {
namespace {

// Answers the Admin keys of a fixed list; stores nothing.
class BenchSettings final : public gateway::CoreSettings {
 public:
  explicit BenchSettings(std::map<std::string, std::string> admin) : admin_(std::move(admin)) {}
  void Load() override {}
  void Save() override {}
  // Only the Admin section exists; every other section reads as missing.
  bool HasKey(const std::string& s, const std::string& k) override { return s == "Admin" && admin_.count(k) > 0; }
  std::string Text(const std::string& s, const std::string& k) override {
    std::lock_guard lock(mutex_);
    // Unknown keys and other sections give an empty string, so AsBool returns false and AsInteger
    // returns 0 for them.
    return s == "Admin" && admin_.count(k) ? admin_[k] : std::string();
  }
  // Only the exact text "true" counts as true.
  bool AsBool(const std::string& s, const std::string& k) override { return Text(s, k) == "true"; }
  std::int32_t AsInteger(const std::string& s, const std::string& k) override { return std::atoi(Text(s, k).c_str()); }
  void SetText(const std::string&, const std::string&, const std::string&) override {}

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> admin_;
};

}  // namespace

std::string Get(int port, const std::string& target) { return test::HttpExchange(port, "GET", target).body; }

std::string PostForm(int port, const std::string& form) {
  // Every form goes to /qgx; the reply's status and headers are dropped.
  return test::HttpExchange(port, "POST", "/qgx", form, "application/x-www-form-urlencoded").body;
}

std::filesystem::path FullScaleDir() {
  const char* dir = std::getenv("QGX_FULLSCALE_DIR");
  // A set, non-empty environment variable wins over the build's folder.
  return dir != nullptr && *dir != '\0' ? dir : QGX_FULLSCALE_DIR;
}

bool HaveFullScale() {
  const std::filesystem::path dir = FullScaleDir();
  // Both the database and the case list are required.
  return !dir.empty() && std::filesystem::exists(dir / "address.sqlite") && std::filesystem::exists(dir / "cases.tsv");
}

std::vector<FullScaleCase> FullScaleCases(int count) {
  // Columns: line, side, address, code, note, rule.
  std::ifstream cases(FullScaleDir() / "cases.tsv");
  std::string line;
  // The first line is a header and is skipped.
  std::getline(cases, line);
  std::vector<FullScaleCase> found;
  while (static_cast<int>(found.size()) < count && std::getline(cases, line)) {
    // a, b and c are the second, third and fourth tabs. With "7\tL\tADDR\tCODE\t…", the address is
    // the text between a and b and the code the text between b and c. Lines with fewer than four
    // tabs are skipped, so fewer than count cases can come back, and none if the file is missing.
    const auto a = line.find('\t', line.find('\t') + 1);
    const auto b = line.find('\t', a + 1);
    const auto c = line.find('\t', b + 1);
    if (a == std::string::npos || b == std::string::npos || c == std::string::npos) continue;
    found.push_back({line.substr(a + 1, b - a - 1), line.substr(b + 1, c - b - 1)});
  }
  return found;
}

std::string FullScaleKemu5Form(int count) {
  std::string form = "cmd=query_kemu5";
  int i = 0;
  for (const FullScaleCase& c : FullScaleCases(count))
    form += "&address_" + std::to_string(++i) + "=" + qgx::UrlEncode(c.address);
  return form;
}

BenchGateway::BenchGateway(const std::string& prefix) : dir_(prefix), port_(qgx::test::FreePort()) {
  ::setenv("QGX_APP_DIR", dir_.path().c_str(), 1);
  std::filesystem::create_directories(dir_.path() / "Data");
  std::filesystem::create_directories(dir_.path() / "Log");
}

void BenchGateway::CreateMainDatabase(const std::string& extraSql) {
  // The schema of the shipped defaults, as every main database has it.
  const std::string schema = MainDbSchemaSql(std::string(QGX_DIST_DIR) + "/Data/QGX_Config_Default.xi");
  if (schema.empty()) throw std::runtime_error("the build's settings defaults are missing");
  auto db = platform::sqlite::Database::Open(dir_ / "Data/qgx.sqlite", platform::sqlite::OpenMode::ReadWriteCreate);
  db.Exec(schema);
  // Runs after the schema, so its rows can go into the schema's tables.
  if (!extraSql.empty()) db.Exec(extraSql);
}

void BenchGateway::Start(const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> admin{
      {"QGXPort", std::to_string(port_)}, {"reView", "true"}, {"UploadOBT", "300"}, {"InternetOnline", "false"}};
  // insert keeps existing keys, so extra can only add settings; it cannot change the port or the
  // other three defaults.
  admin.insert(extra.begin(), extra.end());
  LogStart();
  core_ = std::make_unique<gateway::TdmQGX_SERVICE_Core>(std::make_unique<BenchSettings>(std::move(admin)));
  // Throws when the core module does not listen on the port.
  if (!core_->HttpActive()) throw std::runtime_error("the gateway does not listen");
}

}  // namespace qgx::bench
