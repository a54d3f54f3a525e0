// query_kemu5 with 100 addresses in one request, over HTTP on loopback, as
// a shipping program sends it: a form POST of percent-encoded UTF-8 on a
// fresh connection. The core module runs in this process on a temporary
// program folder with the build's libMapulo.so and the full-size address
// database converted from the postal directory; the addresses are the first
// 100 check cases of that conversion, each request the same. The database
// and its cases come from QGX_FULLSCALE_DIR (the environment overrides the
// build's folder); without them the benchmarks are skipped. Besides the
// mean time, the counters give the median and the 99th percentile of the
// request times (milliseconds). query_base of 100 codes (lookups without a
// parse) shows the cost of the gateway's own path: HTTP, the parameter list,
// one hold of the binding's lock and one library call per item.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/LogFunc.h"
#include "foundation/URLEncodeUtils.h"
#include "gateway/CoreSettings.h"
#include "gateway/QGX_SERVICE_Core.h"
#include "platform/Sqlite.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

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

// One form POST to /qgx on its own connection; the reply body ("" on a failure).
std::string Post(int port, const std::string& body) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string raw;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string req =
        "POST /qgx HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(req.size())) {
      char buf[16384];
      for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) raw.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  const auto at = raw.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : raw.substr(at + 4);
}

fs::path FullScaleDir() {
  const char* dir = std::getenv("QGX_FULLSCALE_DIR");
  return dir != nullptr && *dir != '\0' ? dir : QGX_FULLSCALE_DIR;
}

bool HaveFullScale() {
  const fs::path dir = FullScaleDir();
  return !dir.empty() && fs::exists(dir / "address.sqlite") && fs::exists(dir / "cases.tsv");
}

struct Gateway {
  Gateway() {
    const fs::path fullScale = FullScaleDir();
    ::setenv("QGX_APP_DIR", dir.path().c_str(), 1);
    fs::create_directories(dir.path() / "Data");
    fs::create_directories(dir.path() / "Log");
    fs::copy_file(fs::path(QGX_DIST_DIR) / "libMapulo.so", dir.path() / "libMapulo.so");
    fs::copy_file(fullScale / "address.sqlite", dir.path() / "Data/address.sqlite");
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
          "CREATE TABLE update_log (update_time text, log_type integer, log text);");
      db.Exec(qgx::gateway::kCustomerWaybillRemainViewSql);
    }
    // The first 100 addresses of the check cases ("line side address code ...").
    std::ifstream cases(fullScale / "cases.tsv");
    std::string line;
    std::getline(cases, line);
    kemu5Body = "cmd=query_kemu5";
    baseBody = "cmd=query_base";
    for (int i = 1; i <= 100 && std::getline(cases, line);) {
      const auto a = line.find('\t', line.find('\t') + 1);
      const auto b = line.find('\t', a + 1);
      const auto c = line.find('\t', b + 1);
      if (a == std::string::npos || b == std::string::npos || c == std::string::npos) continue;
      baseBody += "&kemu5_" + std::to_string(i) + "=" + line.substr(b + 1, c - b - 1);
      kemu5Body += "&address_" + std::to_string(i++) + "=" + qgx::UrlEncode(line.substr(a + 1, b - a - 1));
    }
    qgx::LogStart();
    core = std::make_unique<qgx::gateway::TdmQGX_SERVICE_Core>(std::make_unique<BenchSettings>(
        std::map<std::string, std::string>{{"QGXPort", std::to_string(port)},
                                           {"reView", "true"},
                                           {"UploadOBT", "300"},
                                           {"InternetOnline", "false"},
                                           {"MaxCountAddrParsing", "100"}}));
    if (!core->HttpActive()) throw std::runtime_error("the gateway does not listen");
  }

  qgx::test::TempDir dir{"qgx_bench_address"};
  int port = FreePort();
  std::string kemu5Body, baseBody;
  std::unique_ptr<qgx::gateway::TdmQGX_SERVICE_Core> core;
};

Gateway& TheGateway() {
  static Gateway gateway;
  return gateway;
}

// Times each request; reports the median and 99th percentile.
void Requests(benchmark::State& state, const std::string Gateway::*body, const std::string& expect) {
  if (!HaveFullScale()) {
    state.SkipWithError("no converted database in QGX_FULLSCALE_DIR");
    return;
  }
  Gateway& gateway = TheGateway();
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::string reply = Post(gateway.port, gateway.*body);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!reply.starts_with(expect)) {
      state.SkipWithError(("query failed: " + reply.substr(0, 200)).c_str());
      break;
    }
  }
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.SetItemsProcessed(state.iterations() * 100);
}

void QueryKemu5Of100(benchmark::State& state) {
  Requests(state, &Gateway::kemu5Body, "status=OK&kemu5_1=");
}
void QueryBaseOf100(benchmark::State& state) { Requests(state, &Gateway::baseBody, "status=OK"); }

BENCHMARK(QueryKemu5Of100)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(QueryBaseOf100)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
