/*
 * Backs the shared fixture of the gateway tests. MemorySettings keeps a working map under one
 * mutex, and its Load and Save copy that map from and to a shared map that plays the file. SetUp
 * must run before the database and log helpers: it points QGX_APP_DIR at the test's temporary
 * folder, restarts the log there and creates Data/qgx.sqlite from the defaults schema. Settings()
 * writes into the shared map, so a MemorySettings built on it sees those values only after Load.
 */
#include "GatewayFixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/log/LogFunc.h"
#include "foundation/settings/QGX_Common.h"
#include "gateway/core/QGX_SERVICE_Core.h"
#include "platform/Sqlite.h"
#include "support/FileText.h"
#include "support/ProgramFolder.h"

namespace qgx::gateway::test {

namespace fs = std::filesystem;
using platform::sqlite::Database;
using platform::sqlite::OpenMode;

// SetUp fails the test when this comes back empty.
std::string MainSchemaSql() { return MainDbSchemaSql(std::string(QGX_DIST_DIR) + "/Data/QGX_Config_Default.xi"); }

void WriteServiceSettings(const std::string& dir, int port,
                          const std::vector<std::pair<std::string, std::string>>& extra) {
  qgx::test::LayOutProgramFolder(dir);
  std::vector<std::pair<std::string, std::string>> values = {
      {"QGXPort", std::to_string(port)}, {"reView", "true"}, {"InternetOnline", "false"}};
  // The extra pairs come after the port, review and offline values in the list handed to
  // SetAdminSettings.
  values.insert(values.end(), extra.begin(), extra.end());
  qgx::test::SetAdminSettings(values);
}

std::vector<fs::path> ServiceLogFiles(const fs::path& dir, const std::string& program) {
  std::vector<fs::path> files;
  if (!fs::exists(dir / "Log")) return files;
  for (const auto& e : fs::directory_iterator(dir / "Log")) {
    const std::string name = e.path().filename().string();
    // is_regular_file follows links, so the is_symlink test is what keeps out a link that points
    // at a regular file.
    if (e.is_regular_file() && !e.is_symlink() && name.starts_with(program + "_") && name.ends_with(".log"))
      files.push_back(e.path());
  }
  // Sorts whole paths as text, so the order is by day only while the day part of the names sorts
  // as text.
  std::sort(files.begin(), files.end());  // by the day in the name
  return files;
}

std::string ServiceLogText(const fs::path& dir) {
  std::string text;
  for (const fs::path& file : ServiceLogFiles(dir)) text += qgx::test::ReadFile(file);
  return text;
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
  // A missing key is inserted here, so HasKey answers true for it afterwards.
  return values_[{s, k}];  // created empty on the path, as the store does
}
bool MemorySettings::AsBool(const std::string& s, const std::string& k) {
  const std::string v = Text(s, k);
  // Only these three spellings are true; "TRUE" or " true" read as false.
  return v == "true" || v == "True" || v == "1";
}
std::int32_t MemorySettings::AsInteger(const std::string& s, const std::string& k) {
  // atoi gives 0 both for text that is no number and for a missing key.
  return std::atoi(Text(s, k).c_str());
}
void MemorySettings::SetText(const std::string& s, const std::string& k, const std::string& v) {
  std::lock_guard lock(mutex_);
  values_[{s, k}] = v;
}

void GatewayTest::SetUp() {
  // The log is stopped before QGX_APP_DIR changes, so LogStart opens its files in the new folder.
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
  // Reads every file in Log, other programs' logs included, in the directory's own order.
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
  // The first 100 bytes are the SQLite file header; filling them with 'x' makes the integrity
  // check fail, and the saved copy is written back afterwards.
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
  // Rows are joined with ";", columns with "," and NULL becomes "null": rows (1,'a') and (2,NULL)
  // give "1,a;2,null".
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
