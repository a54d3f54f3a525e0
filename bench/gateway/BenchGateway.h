// BenchGateway: what the gateway's benchmarks share: the core module running
// in this process on a temporary program folder with its main database, fed
// fixed Admin settings, and single HTTP requests sent on fresh loopback
// connections, as the shipping programs and the desktop client send them.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gateway/core/QGX_SERVICE_Core.h"
#include "support/TempDir.h"

namespace qgx::bench {

// One GET of target, or one form POST of form to /qgx, on a fresh loopback
// connection that the request asks to close; the reply body ("" on a failure).
std::string Get(int port, const std::string& target);
std::string PostForm(int port, const std::string& form);

// The folder of the full-size address database converted from the postal
// directory (address.sqlite, cases.tsv): QGX_FULLSCALE_DIR from the
// environment, else the build's; and whether both files are there.
std::filesystem::path FullScaleDir();
bool HaveFullScale();

// One check case of that conversion.
struct FullScaleCase {
  std::string address;  // as written in the case, UTF-8
  std::string code;     // the five-digit code it should give
};
// The first count cases of cases.tsv (fewer when it has fewer).
std::vector<FullScaleCase> FullScaleCases(int count);
// The form of query_kemu5 with the addresses of the first count cases as
// address_1, address_2, ... (percent-encoded UTF-8).
std::string FullScaleKemu5Form(int count);

// The program folder (QGX_APP_DIR) with Data and Log, and the core module
// listening on a free port once Start has run.
class BenchGateway {
 public:
  explicit BenchGateway(const std::string& prefix);

  // Creates Data/qgx.sqlite with the main tables, then runs extraSql, then
  // creates the customers' view.
  void CreateMainDatabase(const std::string& extraSql = {});
  // Starts the log and the core module with the Admin settings QGXPort,
  // reView "true", UploadOBT "300", InternetOnline "false" and extra.
  // Raises when the module does not listen.
  void Start(const std::map<std::string, std::string>& extra);

  const test::TempDir& Dir() const { return dir_; }
  int Port() const { return port_; }

 private:
  test::TempDir dir_;
  int port_;
  std::unique_ptr<gateway::TdmQGX_SERVICE_Core> core_;
};

}  // namespace qgx::bench
