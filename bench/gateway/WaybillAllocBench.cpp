// Tracking-number allocation through the gateway's HTTP command path: one
// request per allocation on a fresh connection (as the desktop client sends
// them), single numbers and batches of 100, from one and from eight clients.
// The core module runs in this process on a temporary program folder; every
// allocation commits its own transaction, so the figures include the
// database's sync to disk.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "foundation/LogFunc.h"
#include "gateway/CoreSettings.h"
#include "gateway/QGX_SERVICE_Core.h"
#include "platform/Sqlite.h"
#include "support/TempDir.h"

namespace {

class BenchSettings final : public qgx::gateway::CoreSettings {
 public:
  explicit BenchSettings(std::map<std::string, std::string> admin) : admin_(std::move(admin)) {}
  void Load() override {}
  void Save() override {}
  bool HasKey(const std::string& s, const std::string& k) override { return s == "Admin" && admin_.count(k) > 0; }
  std::string Text(const std::string& s, const std::string& k) override {
    std::lock_guard lock(mutex_);
    return s == "Admin" && admin_.count(k) ? admin_[k] : std::string();
  }
  bool AsBool(const std::string& s, const std::string& k) override { return Text(s, k) == "true"; }
  std::int32_t AsInteger(const std::string& s, const std::string& k) override { return std::atoi(Text(s, k).c_str()); }
  void SetText(const std::string&, const std::string&, const std::string&) override {}

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> admin_;
};

int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// One GET on its own connection; the reply body ("" on a failure).
std::string Get(int port, const std::string& target) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string raw;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(req.size())) {
      char buf[16384];
      for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) raw.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  const auto body = raw.find("\r\n\r\n");
  return body == std::string::npos ? std::string() : raw.substr(body + 4);
}

// The program folder, its main database with one customer and one very
// large range, and the core module listening on a free port. Built once.
struct Gateway {
  Gateway() {
    ::setenv("QGX_APP_DIR", dir.path().c_str(), 1);
    std::filesystem::create_directories(dir.path() / "Data");
    std::filesystem::create_directories(dir.path() / "Log");
    {
      auto db = qgx::platform::sqlite::Database::Open(dir / "Data/qgx.sqlite",
                                                      qgx::platform::sqlite::OpenMode::ReadWriteCreate);
      db.Exec(
          "CREATE TABLE customer (id integer primary key, customer_id text, customer_name text, auth_code text, "
          "verified integer, is_zqv_customer integer, memo text, create_time text, dispatchinfo text, "
          "dispatchflag text);"
          "CREATE TABLE waybill_range (\"id\" integer primary key, \"customer_id\" varchar(12) not null, "
          "\"waybill_type\" varchar(1) not null, \"waybill_id_start\" numeric not null, \"waybill_id_end\" numeric "
          "not null, \"waybill_id_current\" numeric not null default 0, \"full\" integer not null default 0, "
          "\"create_time\" datetime, \"waybill_id_kind\" integer default 1);"
          "CREATE TABLE system_config (code VARCHAR(255) NOT NULL, data TEXT NOT NULL DEFAULT NULL, PRIMARY KEY "
          "(code ASC));"
          "CREATE TABLE update_log (update_time text, log_type integer, log text);"
          "insert into customer (id, customer_id, customer_name, auth_code, verified, is_zqv_customer) values "
          "(1, 'B1', 'Bench', 'k', 1, 0);"
          "insert into waybill_range (customer_id, waybill_type, waybill_id_start, waybill_id_end, "
          "waybill_id_current) values ('B1', 'A', 1, 999999999, 1);");
      db.Exec(qgx::gateway::kCustomerWaybillRemainViewSql);
    }
    qgx::LogStart();
    core = std::make_unique<qgx::gateway::TdmQGX_SERVICE_Core>(std::make_unique<BenchSettings>(
        std::map<std::string, std::string>{{"QGXPort", std::to_string(port)},
                                           {"reView", "true"},
                                           {"UploadOBT", "300"},
                                           {"InternetOnline", "false"},
                                           {"MaxCountWaybillAlloc", "100"}}));
    if (!core->HttpActive()) throw std::runtime_error("the gateway does not listen");
  }

  qgx::test::TempDir dir{"qgx_bench_alloc"};
  int port = FreePort();
  std::unique_ptr<qgx::gateway::TdmQGX_SERVICE_Core> core;
};

Gateway& TheGateway() {
  static Gateway gateway;
  return gateway;
}

void Allocate(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int port = TheGateway().port;
  const std::string target =
      "/qgx?cmd=query_waybill_id_range&customer_id=B1&waybill_type=A&count=" + std::to_string(count);
  for (auto _ : state) {
    const std::string body = Get(port, target);
    if (!body.starts_with("status=OK")) {
      state.SkipWithError(("allocation failed: " + body).c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * count);  // numbers per second
  state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(Allocate)->Arg(1)->Arg(100)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
