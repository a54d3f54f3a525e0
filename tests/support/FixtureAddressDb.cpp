/*
 * Builds the SQLite address fixture from the .sql files of one folder, run in sorted order inside
 * a single transaction. FixtureAddressDb builds it into its own temporary folder, and Exec opens a
 * fresh read-write connection for each call.
 */
#include "support/FixtureAddressDb.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/Sqlite.h"

namespace qgx::test {

namespace fs = std::filesystem;
namespace sq = platform::sqlite;

fs::path FixtureAddressSqlDir() { return fs::path(QGX_SOURCE_DIR) / "tests/fixtures/address"; }

void BuildFixtureAddressDb(const std::string& path) {
  // Refuses an existing file so that fixture rows are never added onto old data.
  if (fs::exists(path)) throw std::runtime_error("fixture database exists already: " + path);
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(FixtureAddressSqlDir())) {
    if (entry.is_regular_file() && entry.path().extension() == ".sql") {
      files.push_back(entry.path());
    }
  }
  // directory_iterator gives no set order, so sorting fixes the order in which files run.
  std::sort(files.begin(), files.end());
  sq::Database db = sq::Database::Open(path, sq::OpenMode::ReadWriteCreate);
  sq::Transaction transaction(db);
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream sql;
    sql << in.rdbuf();
    try {
      db.Exec(sql.str());
    } catch (const sq::SqliteError& e) {
      // The SQLite error is rethrown with the failing file's name in front.
      throw std::runtime_error(file.filename().string() + ": " + e.what());
    }
  }
  // The commit runs only after every file has run without error.
  transaction.Commit();
}

// dir_ is declared before dbPath_ and logFolder_, so the folder exists before they are built from
// it.
FixtureAddressDb::FixtureAddressDb() : dbPath_(dir_ / "address.sqlite"), logFolder_(dir_ / "Log/") {
  BuildFixtureAddressDb(dbPath_);
}

void FixtureAddressDb::Exec(std::string_view sql) const {
  // Opens without the create mode, so the database must already exist.
  sq::Database db = sq::Database::Open(dbPath_, sq::OpenMode::ReadWrite);
  db.Exec(sql);
}

}  // namespace qgx::test
