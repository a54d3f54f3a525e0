// The integrity checks and the preparing of the main databases.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PanelFixture.h"
#include "controlpanel/DatabaseChecks.h"
#include "platform/Sqlite.h"

namespace qgx::controlpanel::test {
namespace {

namespace fs = std::filesystem;
using platform::sqlite::Database;
using platform::sqlite::OpenMode;

// Steps through the result and collects the first column of each row as text, writing "<null>" for
// NULL. A test can then compare a query's result with a vector.
std::vector<std::string> Column(Database& db, const std::string& sql) {
  std::vector<std::string> out;
  auto st = db.Prepare(sql);
  while (st.Step()) out.push_back(st.IsNull(0) ? "<null>" : st.ColumnText(0));
  return out;
}

class DatabaseCheckTest : public PanelFixture {};

// The fresh main database passes first. Then a half-cut file, the same file copied over the
// address database, and a missing file each give their own message.
TEST_F(DatabaseCheckTest, TruncatedFilesGiveTheIntegrityMessages) {
  auto dm = MakeDm();
  const std::string main = dm->ProductionDatabaseFile();
  ASSERT_TRUE(fs::exists(main)) << "the data module creates the main database";
  EXPECT_NO_THROW(dm->Sys_Prepare());
  EXPECT_NO_THROW(dm->CheckDatabaseFile(main, "QGX 主資料檔"));

  // A file cut off in its middle.
  {
    // About 2000 rows of random hex plus an index spread the data over many pages. Halving the
    // file's size then cuts into the middle of its tables.
    auto db = Database::Open(Dir() + "Data/big.sqlite", OpenMode::ReadWriteCreate);
    db.Exec(
        "create table t (v text); with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
        "insert into t select hex(randomblob(100)) from n; create index ix on t (v);");
  }
  fs::resize_file(Dir() + "Data/big.sqlite", fs::file_size(Dir() + "Data/big.sqlite") / 2);
  // With the truncated copy standing in for the address database, both CheckAddressDatabase and
  // Sys_Prepare throw. This shows that Sys_Prepare checks that file too.
  fs::copy_file(Dir() + "Data/big.sqlite", dm->AddressDatabaseFile());
  try {
    dm->CheckDatabaseFile(Dir() + "Data/big.sqlite", "測試檔");
    ADD_FAILURE() << "truncated file passed";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "測試檔完整性檢核失敗，資料檔案可能已經損毀。");
  }
  try {
    dm->CheckAddressDatabase();
    ADD_FAILURE() << "truncated address database passed";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Tovu五碼郵號資料檔檢核失敗，資料檔案可能已經損毀.");
  }
  EXPECT_THROW(dm->Sys_Prepare(), std::exception);
  try {
    // The missing-file message is built from the given label followed by the not-found suffix.
    dm->CheckDatabaseFile(Dir() + "Data/none.sqlite", "無檔");
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "無檔檔案不存在.");
  }
}

// With sandbox mode on, MainDatabaseFile names the sandbox file. Even so, both the production and
// the sandbox databases are created, each with the customer table and exactly one view.
TEST_F(DatabaseCheckTest, SandboxModePreparesBothMainDatabases) {
  SetAdmin({{"IsSandBoxMode", "true"}});
  auto dm = MakeDm();
  EXPECT_EQ(dm->MainDatabaseFile(), Dir() + "Data/qgx_sandbox.sqlite");
  for (const std::string& file : {dm->ProductionDatabaseFile(), dm->SandboxDatabaseFile()}) {
    auto db = Database::Open(file, OpenMode::ReadOnly);
    EXPECT_TRUE(db.TableExists("customer")) << file;
    EXPECT_EQ(Column(db, "select name from sqlite_master where type='view'"),
              std::vector<std::string>{"customer_waybill_remain"});
  }
  EXPECT_NO_THROW(dm->Sys_Prepare());
}

}  // namespace
}  // namespace qgx::controlpanel::test
