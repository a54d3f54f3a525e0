// FixtureAddressDb: a fresh fixture address database for one test, built
// from the SQL files of tests/fixtures/address/ (applied in name order) in a
// temporary folder that also holds a log folder for the parse log.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/TempDir.h"

namespace qgx::test {

// The folder of the fixture SQL files.
std::filesystem::path FixtureAddressSqlDir();

// Creates the database file at path (which must not exist yet) from every
// .sql file of FixtureAddressSqlDir() in name order. Raises on any failure.
void BuildFixtureAddressDb(const std::string& path);

class FixtureAddressDb {
 public:
  FixtureAddressDb();
  FixtureAddressDb(const FixtureAddressDb&) = delete;
  FixtureAddressDb& operator=(const FixtureAddressDb&) = delete;

  // The database file, as UTF-8 (ASCII) text.
  const std::string& DbPath() const { return dbPath_; }
  // A log folder inside the temporary folder, ending in "/"; not created.
  const std::string& LogFolder() const { return logFolder_; }
  const TempDir& Dir() const { return dir_; }

  // Runs further SQL on the database (a test's own rows).
  void Exec(std::string_view sql) const;

 private:
  TempDir dir_{"qgx_address"};
  std::string dbPath_;
  std::string logFolder_;
};

}  // namespace qgx::test
