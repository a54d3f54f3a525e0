#include "platform/Sqlite.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "support/TempDir.h"

namespace qgx::platform::sqlite {
namespace {

namespace fs = std::filesystem;

// Whether this process holds a descriptor on path.
bool HoldsFile(const fs::path& path) {
  const fs::path wanted = fs::weakly_canonical(path);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code lec;
    if (fs::read_symlink(entry.path(), lec) == wanted) return true;
  }
  return false;
}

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

// A database it creates (the main database holds customers' authorisation
// codes) and the journal beside it are the owner's alone under the usual
// umask 022; a database that is there keeps its mode.
TEST_F(SqliteTest, ACreatedDatabaseIsTheOwnersAloneWhateverTheUmask) {
  const auto mode = [](const std::string& path) { return fs::status(path).permissions() & fs::perms::all; };
  const mode_t previous = ::umask(022);
  {
    Database db = Database::Open(Path("new.sqlite"), OpenMode::ReadWriteCreate);
    db.Exec("create table t(a)");
    db.Exec("begin");
    db.Exec("insert into t values (1)");
    EXPECT_EQ(mode(Path("new.sqlite-journal")), fs::perms::owner_read | fs::perms::owner_write);
    db.Exec("commit");
  }
  { std::ofstream(Path("there.sqlite")); }
  fs::permissions(Path("there.sqlite"), fs::perms::owner_all | fs::perms::group_read);
  Database there = Database::Open(Path("there.sqlite"), OpenMode::ReadWriteCreate);
  there.Exec("create table t(a)");
  ::umask(previous);
  EXPECT_EQ(mode(Path("new.sqlite")), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(mode(Path("there.sqlite")), fs::perms::owner_all | fs::perms::group_read);
}

// A link in place of a database (another local user may once have left
// one) is refused in every mode rather than followed, and the file it names
// is left as it was; a database to be written must be the program's own.
TEST_F(SqliteTest, ALinkInPlaceOfADatabaseIsRefused) {
  { Database::Open(Path("theirs.sqlite"), OpenMode::ReadWriteCreate).Exec("create table t(a)"); }
  const auto before = fs::file_size(Path("theirs.sqlite"));
  fs::create_symlink(Path("theirs.sqlite"), Path("link.sqlite"));
  for (OpenMode mode : {OpenMode::ReadOnly, OpenMode::ReadWrite, OpenMode::ReadWriteCreate})
    EXPECT_THROW(Database::Open(Path("link.sqlite"), mode), SqliteError) << static_cast<int>(mode);
  fs::create_hard_link(Path("theirs.sqlite"), Path("hard.sqlite"));
  EXPECT_THROW(Database::Open(Path("hard.sqlite"), OpenMode::ReadWrite), SqliteError);
  EXPECT_EQ(fs::file_size(Path("theirs.sqlite")), before);
  EXPECT_TRUE(fs::is_symlink(Path("link.sqlite")));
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

TEST_F(SqliteTest, CachedStatementComesBackResetWithoutBindingsOrLocks) {
  Database db = Database::Open(Path("c.sqlite"), OpenMode::ReadWriteCreate);
  db.Exec("CREATE TABLE t(v INTEGER); INSERT INTO t VALUES(1); INSERT INTO t VALUES(2); INSERT INTO t VALUES(3)");
  const char* const text = "SELECT ?1 IS NULL, v FROM t WHERE v > ifnull(?1, 0) ORDER BY v";
  const sqlite3_stmt* compiled = nullptr;
  {
    Statement st = db.PrepareCached(text);
    st.Bind(1, 1);
    ASSERT_TRUE(st.Step());  // left with rows to come: a read is open
    EXPECT_EQ(st.ColumnInt64(0), 0);
    EXPECT_EQ(st.ColumnInt64(1), 2);
    compiled = st.handle();
  }
  // The open read went with it: another connection may write at once.
  Database::Open(Path("c.sqlite"), OpenMode::ReadWrite, std::chrono::milliseconds(0)).Exec("INSERT INTO t VALUES(4)");

  Statement again = db.PrepareCached(text);
  EXPECT_EQ(again.handle(), compiled);  // not compiled anew
  std::vector<std::int64_t> seen;
  while (again.Step()) {
    EXPECT_EQ(again.ColumnInt64(0), 1);  // the old binding is gone
    seen.push_back(again.ColumnInt64(1));
  }
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3, 4}));  // from the first row, the new one included

  // Held twice at once, the text gets a second statement of its own.
  Statement other = db.PrepareCached(text);
  EXPECT_NE(other.handle(), again.handle());
  other.Bind(1, 3);
  ASSERT_TRUE(other.Step());
  EXPECT_EQ(other.ColumnInt64(1), 4);
}

TEST_F(SqliteTest, CachedStatementFollowsSchemaChanges) {
  Database db = Database::Open(Path("s.sqlite"), OpenMode::ReadWriteCreate);
  db.Exec("CREATE TABLE t(v TEXT); INSERT INTO t VALUES('old')");
  const char* const text = "SELECT * FROM t";
  {
    Statement st = db.PrepareCached(text);
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.ColumnText(0), "old");
  }
  // Changed by another connection, as a second program would.
  Database::Open(Path("s.sqlite"), OpenMode::ReadWrite)
      .Exec("DROP TABLE t; CREATE TABLE t(a TEXT, b TEXT); INSERT INTO t VALUES('x', 'y')");
  Statement st = db.PrepareCached(text);
  ASSERT_TRUE(st.Step());
  ASSERT_EQ(st.ColumnCount(), 2);
  EXPECT_EQ(st.ColumnText(0), "x");
  EXPECT_EQ(st.ColumnText(1), "y");
}

TEST_F(SqliteTest, CloseLetsGoOfTheFileThoughStatementsWereCached) {
  const fs::path file = Path("k.sqlite");
  Database db = Database::Open(file, OpenMode::ReadWriteCreate);
  db.Exec("CREATE TABLE t(v INTEGER)");
  db.PrepareCached("INSERT INTO t VALUES(1)").Run();
  db.PrepareCached("SELECT count(*) FROM t").Step();
  Statement outliving = db.PrepareCached("SELECT v FROM t");
  db.Close();
  // The one still held keeps the connection until it goes; then it is
  // finalized, not kept, and the file is let go.
  EXPECT_TRUE(HoldsFile(file));
  outliving = Statement();
  EXPECT_FALSE(HoldsFile(file));

  // Moved, the database takes its cache along.
  Database first = Database::Open(file, OpenMode::ReadWrite);
  first.PrepareCached("SELECT v FROM t").Step();
  Database second = std::move(first);
  EXPECT_TRUE(second.PrepareCached("SELECT v FROM t").Step());
  second = Database();
  EXPECT_FALSE(HoldsFile(file));
}

}  // namespace
}  // namespace qgx::platform::sqlite
