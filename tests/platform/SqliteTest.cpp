#include "platform/Sqlite.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempDir.h"

namespace qgx::platform::sqlite {
namespace {

namespace fs = std::filesystem;

class SqliteTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return dir_ / name; }
  test::TempDir dir_{"qgx_sqlite"};
};

TEST_F(SqliteTest, OpenWithoutCreateRefusesMissingFileAndCreatesNothing) {
  for (OpenMode mode : {OpenMode::ReadOnly, OpenMode::ReadWrite}) {
    EXPECT_THROW(Database::Open(Path("missing.sqlite"), mode), SqliteError);
    EXPECT_FALSE(fs::exists(Path("missing.sqlite")));
  }
  Database db = Database::Open(Path("new.sqlite"), OpenMode::ReadWriteCreate);
  EXPECT_TRUE(db.IsOpen());
  EXPECT_TRUE(fs::exists(Path("new.sqlite")));
}

TEST_F(SqliteTest, BoundValuesAreDataNotSql) {
  Database db = Database::Open(Path("a.sqlite"), OpenMode::ReadWriteCreate);
  db.Exec("CREATE TABLE t(name TEXT, n INTEGER)");
  const std::string hostile = "x'); DROP TABLE t; --";
  db.Prepare("INSERT INTO t VALUES(?, ?)").Bind(1, hostile).Bind(2, std::int64_t{1} << 40).Run();
  db.Prepare("INSERT INTO t VALUES(?, ?)").Bind(1, std::u16string_view(u"臺北")).BindNull(2).Run();
  Statement st = db.Prepare("SELECT name, n FROM t ORDER BY rowid");
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.ColumnText(0), hostile);
  EXPECT_EQ(st.ColumnInt64(1), std::int64_t{1} << 40);
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.ColumnText16(0), u"臺北");
  EXPECT_EQ(st.ColumnText(0), "臺北");
  EXPECT_TRUE(st.IsNull(1));
  EXPECT_FALSE(st.ColumnTextOrNull(1).has_value());
  EXPECT_FALSE(st.Step());
  // A statement stepped to its end restarts on the next step.
  EXPECT_TRUE(st.Step());
  EXPECT_EQ(st.ColumnText(0), hostile);
}

TEST_F(SqliteTest, TransactionRollsBackUnlessCommitted) {
  Database db = Database::Open(Path("t.sqlite"), OpenMode::ReadWriteCreate);
  db.Exec("CREATE TABLE t(v INTEGER)");
  {
    Transaction tx(db);
    db.Exec("INSERT INTO t VALUES(1)");
  }
  {
    Transaction tx(db);
    db.Exec("INSERT INTO t VALUES(2)");
    tx.Commit();
  }
  Statement st = db.Prepare("SELECT group_concat(v) FROM t");
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.ColumnText(0), "2");
  EXPECT_TRUE(db.TableExists("t"));
  EXPECT_FALSE(db.TableExists("u"));
}

TEST_F(SqliteTest, ReadOnlyRefusesWritesAndErrorsCarryTheMessage) {
  { Database::Open(Path("r.sqlite"), OpenMode::ReadWriteCreate).Exec("CREATE TABLE t(v)"); }
  Database db = Database::Open(Path("r.sqlite"), OpenMode::ReadOnly);
  EXPECT_THROW(db.Exec("INSERT INTO t VALUES(1)"), SqliteError);
  try {
    db.Prepare("SELECT * FROM nowhere");
    FAIL();
  } catch (const SqliteError& e) {
    EXPECT_NE(std::string(e.what()).find("nowhere"), std::string::npos);
  }
}

}  // namespace
}  // namespace qgx::platform::sqlite
