// Shared pieces of the gateway tests: settings in memory, a temporary
// program folder with a main database, a raw HTTP client and a log reader.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "gateway/base/CoreSettings.h"
#include "support/FreePort.h"
#include "support/LoopbackHttp.h"
#include "support/TempDir.h"

namespace qgx::gateway::test {

// Settings held in memory; Save counts the calls and keeps a copy.
class MemorySettings final : public CoreSettings {
 public:
  using Map = std::map<std::pair<std::string, std::string>, std::string>;
  explicit MemorySettings(std::shared_ptr<Map> saved) : saved_(std::move(saved)) {}
  void Load() override;
  void Save() override;
  bool HasKey(const std::string& s, const std::string& k) override;
  std::string Text(const std::string& s, const std::string& k) override;
  bool AsBool(const std::string& s, const std::string& k) override;
  std::int32_t AsInteger(const std::string& s, const std::string& k) override;
  void SetText(const std::string& s, const std::string& k, const std::string& v) override;

 private:
  std::mutex mutex_;
  Map values_;
  std::shared_ptr<Map> saved_;  // the "file": loaded by Load, written by Save
};

// A free TCP port on 127.0.0.1 (bound and released at once).
using qgx::test::FreePort;

// The raw client: one request (Connection: close) to 127.0.0.1:port.
using Reply = qgx::test::HttpReply;
using qgx::test::HttpExchange;

// A program folder for one test: QGX_APP_DIR points at it and the log is
// restarted there; Data/qgx.sqlite holds the main schema (MainSchemaSql).
class GatewayTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string Dir() const { return dir_.path().string() + "/"; }
  std::string DbPath(const char* name = "qgx.sqlite") const { return Dir() + "Data/" + name; }
  // Settings with the port set and the view already rebuilt.
  std::unique_ptr<MemorySettings> Settings();
  // The whole log written so far in this test.
  std::string LogText() const;
  void ExecSql(const std::string& sql, const char* db = "qgx.sqlite") const;
  std::string QueryText(const std::string& sql, const char* db = "qgx.sqlite") const;
  // Runs check (an integrity check) with the database's header overwritten,
  // as on a damaged disk, then puts the header back.
  void CheckDamagedDb(const std::function<void()>& check, const char* db = "qgx.sqlite") const;

  qgx::test::TempDir dir_{"qgx_gateway"};
  std::shared_ptr<MemorySettings::Map> file_ = std::make_shared<MemorySettings::Map>();
  int port_ = 0;
};

// Writes the settings the service starts with into the program folder dir
// (QGX_APP_DIR): the built defaults file, and the port, off line, the
// review switch and the extra (key, value) pairs of the Admin section.
void WriteServiceSettings(const std::string& dir, int port,
                          const std::vector<std::pair<std::string, std::string>>& extra = {});

// The QGX_SERVICE program's daily logs in the program folder dir
// (Log/QGX_SERVICE_<day>.log; regular files only: a link or a FIFO put
// there is none of them), the oldest day first, so that the service's
// latest entries are in the last one. With program, another program's
// (Log/<program>_<day>.log).
std::vector<std::filesystem::path> ServiceLogFiles(const std::filesystem::path& dir,
                                                   const std::string& program = "QGX_SERVICE");
// Their text, in that order: what the service wrote later comes later,
// across midnight too.
std::string ServiceLogText(const std::filesystem::path& dir);

// The main schema of the shipped defaults (customer, waybill_range with
// numeric columns, system_config, update_log, db_version, the view), as the
// control panel creates it; read from the build's defaults file.
std::string MainSchemaSql();

}  // namespace qgx::gateway::test
