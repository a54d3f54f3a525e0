#include "GatewayFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/log/LogFunc.h"
#include "foundation/settings/QGX_Common.h"
#include "gateway/core/QGX_SERVICE_Core.h"
#include "platform/Sqlite.h"

namespace qgx::gateway::test {

namespace fs = std::filesystem;
using platform::sqlite::Database;
using platform::sqlite::OpenMode;

std::string MainSchemaSql() {
  return MainDbSchemaSql(std::string(QGX_DIST_DIR) + "/Data/QGX_Config_Default.xi");
}

void MemorySettings::Load() {
  std::lock_guard lock(mutex_);
  values_ = *saved_;
}
void MemorySettings::Save() {
  std::lock_guard lock(mutex_);
  *saved_ = values_;
}
bool MemorySettings::HasKey(const std::string& s, const std::string& k) {
  std::lock_guard lock(mutex_);
  return values_.count({s, k}) > 0;
}
std::string MemorySettings::Text(const std::string& s, const std::string& k) {
  std::lock_guard lock(mutex_);
  return values_[{s, k}];  // created empty on the path, as the store does
}
bool MemorySettings::AsBool(const std::string& s, const std::string& k) {
  const std::string v = Text(s, k);
  return v == "true" || v == "True" || v == "1";
}
std::int32_t MemorySettings::AsInteger(const std::string& s, const std::string& k) {
  return std::atoi(Text(s, k).c_str());
}
void MemorySettings::SetText(const std::string& s, const std::string& k, const std::string& v) {
  std::lock_guard lock(mutex_);
  values_[{s, k}] = v;
}

Reply HttpExchange(int port, const std::string& method, const std::string& target, const std::string& body,
                   const std::string& contentType, const std::string& sourceAddress) {
  Reply reply;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in src{};
  src.sin_family = AF_INET;
  ::inet_pton(AF_INET, sourceAddress.c_str(), &src.sin_addr);
  ::bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return reply;
  }
  std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (!contentType.empty()) request += "Content-Type: " + contentType + "\r\n";
  request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string raw;
  char buf[8192];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) raw.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  const auto lineEnd = raw.find("\r\n");
  const auto headEnd = raw.find("\r\n\r\n");
  if (lineEnd == std::string::npos || headEnd == std::string::npos) return reply;
  reply.statusLine = raw.substr(0, lineEnd);
  reply.status = std::atoi(reply.statusLine.substr(9, 3).c_str());
  reply.headers = raw.substr(lineEnd + 2, headEnd - lineEnd - 2);
  reply.body = raw.substr(headEnd + 4);
  return reply;
}

void GatewayTest::SetUp() {
  LogStop();
  ::setenv("QGX_APP_DIR", dir_.path().c_str(), 1);
  fs::create_directories(dir_.path() / "Data");
  fs::create_directories(dir_.path() / "Log");
  LogStart();
  const std::string schema = MainSchemaSql();
  ASSERT_FALSE(schema.empty()) << "the build's settings defaults are missing";
  Database::Open(DbPath(), OpenMode::ReadWriteCreate).Exec(schema);
  port_ = FreePort();
}

void GatewayTest::TearDown() {
  LogStop();
  ::unsetenv("QGX_APP_DIR");
}

std::unique_ptr<MemorySettings> GatewayTest::Settings() {
  (*file_)[{"Admin", "QGXPort"}] = std::to_string(port_);
  if (!file_->count({"Admin", "reView"})) (*file_)[{"Admin", "reView"}] = "true";
  return std::make_unique<MemorySettings>(file_);
}

std::string GatewayTest::LogText() const {
  std::string all;
  for (const auto& entry : fs::directory_iterator(dir_.path() / "Log")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    all += ss.str();
  }
  return all;
}

void GatewayTest::ExecSql(const std::string& sql, const char* db) const {
  Database::Open(DbPath(db), OpenMode::ReadWriteCreate).Exec(sql);
}

void GatewayTest::CheckDamagedDb(const std::function<void()>& check, const char* db) const {
  std::fstream file(DbPath(db), std::ios::in | std::ios::out | std::ios::binary);
  std::string header(100, '\0');
  file.read(header.data(), static_cast<std::streamsize>(header.size()));
  const auto overwrite = [&](const std::string& bytes) {
    file.seekp(0);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.flush();
  };
  overwrite(std::string(header.size(), 'x'));
  check();
  overwrite(header);
}

std::string GatewayTest::QueryText(const std::string& sql, const char* db) const {
  Database d = Database::Open(DbPath(db), OpenMode::ReadOnly);
  auto st = d.Prepare(sql);
  std::string out;
  while (st.Step()) {
    if (!out.empty()) out += ";";
    for (int i = 0; i < st.ColumnCount(); ++i) {
      if (i > 0) out += ",";
      out += st.IsNull(i) ? "null" : st.ColumnText(i);
    }
  }
  return out;
}

}  // namespace qgx::gateway::test
