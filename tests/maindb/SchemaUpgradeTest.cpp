// The schema upgrade on real SQLite files.
#include "maindb/SchemaUpgrade.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Sqlite.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

namespace qgx::maindb::test {
namespace {

using platform::sqlite::Database;
using platform::sqlite::OpenMode;

// Version 1 has a UNIQUE customer_id, a note table with an index, and the db_version table that
// each upgrade adds a row to.
const std::string kTablesV1 =
    "CREATE TABLE customer (\"id\" integer primary key, \"customer_id\" text unique, \"name\" text);\n"
    "CREATE TABLE note (\"id\" integer primary key, \"text\" text);\n"
    "CREATE INDEX ix_note ON note (text);\n"
    "CREATE TABLE db_version (\"version_str\" text, \"create_time\" text);";
const std::string kViewV1 = "CREATE VIEW customer_names as\nselect name from customer;";
// Version 2 adds a column with a default; note is no longer carried over.
const std::string kTablesV2 =
    "CREATE TABLE customer (\"id\" integer primary key, \"customer_id\" text unique, \"name\" text, \"memo\" text "
    "default 'm');\n"
    "CREATE TABLE note (\"id\" integer primary key, \"text\" text);\n"
    "CREATE TABLE db_version (\"version_str\" text, \"create_time\" text);";

// Collects the first column of every row. Null reads as "<null>", so it differs from empty text.
std::vector<std::string> Column(Database& db, const std::string& sql) {
  std::vector<std::string> out;
  auto st = db.Prepare(sql);
  while (st.Step()) out.push_back(st.IsNull(0) ? "<null>" : st.ColumnText(0));
  return out;
}

class SchemaUpgradeTest : public ::testing::Test {
 protected:
  // Fixes the file name, the "sqlite" protocol and the fixture's clock. The view is passed to
  // UpgradeSchema before the tables, unlike the order here.
  void Upgrade(const std::string& tables, const std::string& list, const std::string& version,
               const std::string& view = "") {
    UpgradeSchema("test.sqlite", db_, "sqlite", view, tables, list, version, clock_);
  }
  std::vector<std::string> Names(const std::string& type) {
    return Column(db_, "select name from sqlite_master where type='" + type + "' order by name");
  }

  // dir_ must be declared before db_, because members are built in declaration order and db_ opens
  // a file inside dir_.
  qgx::test::TempDir dir_{"qgx_schema"};
  // create_time in db_version comes from this clock, so a test can expect a fixed stamp and can
  // order rows by moving the clock on.
  qgx::test::ManualClock clock_;
  Database db_ = Database::Open(dir_ / "test.sqlite", OpenMode::ReadWriteCreate);
};

TEST_F(SchemaUpgradeTest, EmptyFileGetsTheSchemaTheViewAndItsVersion) {
  Upgrade(kTablesV1, "customer\nnote", "1.0.0.1", kViewV1);
  EXPECT_EQ(Names("table"), (std::vector<std::string>{"customer", "db_version", "note"}));
  EXPECT_EQ(Names("view"), (std::vector<std::string>{"customer_names"}));
  EXPECT_EQ(Column(db_, "select version_str || ' ' || create_time from db_version"),
            (std::vector<std::string>{"1001 2025-01-01 12:00:00"}));
}

// The database is at 1001. Asking for 1001, 1000 or 999 adds no version row, keeps the view, and
// leaves customer without memo.
TEST_F(SchemaUpgradeTest, SameOrNewerVersionIsLeftUntouched) {
  Upgrade(kTablesV1, "customer\nnote", "1.0.0.1", kViewV1);
  db_.Exec("insert into customer (customer_id, name) values ('1', 'a')");
  for (const char* version : {"1001", "1.0.0.0", "999"}) {
    Upgrade(kTablesV2, "customer", version);
    EXPECT_EQ(Column(db_, "select count(*) from db_version"), std::vector<std::string>{"1"}) << version;
    EXPECT_EQ(Names("view"), (std::vector<std::string>{"customer_names"})) << version;
    EXPECT_EQ(Column(db_, "select name from pragma_table_info('customer') where name = 'memo'").size(), 0u);
  }
}

// The list repeats customer and pads db_version with blanks, and both are accepted. Rows of listed
// tables are copied into the new tables, where memo takes its default 'm' and id starts again at
// 1. The unlisted note is created new and empty, while its old table stays as ver_9_note.
TEST_F(SchemaUpgradeTest, OlderVersionKeepsEveryRowOfTheListedTables) {
  Upgrade(kTablesV1, "customer\nnote", "9", kViewV1);
  db_.Exec(
      "insert into customer (customer_id, name) values ('100', 'x'), ('200', 'y');"
      "delete from customer where customer_id = '100';"
      "insert into note (text) values ('kept aside')");
  // Moving the clock on makes the new db_version row sort after the old one by create_time.
  clock_.Advance(std::chrono::hours(24));
  // "10" is newer than "9" although it sorts before it as text.
  Upgrade(kTablesV2, "customer\ncustomer\n db_version ", "10", kViewV1);
  EXPECT_EQ(Column(db_, "select customer_id || name || memo from customer"), std::vector<std::string>{"200ym"});
  EXPECT_EQ(Column(db_, "select id from customer"), std::vector<std::string>{"1"}) << "id is renumbered";
  EXPECT_EQ(Column(db_, "select version_str from db_version order by create_time"),
            (std::vector<std::string>{"9", "10"}));
  EXPECT_EQ(Column(db_, "select count(*) from note"), std::vector<std::string>{"0"});
  EXPECT_EQ(Column(db_, "select text from ver_9_note"), std::vector<std::string>{"kept aside"})
      << "a table not listed stays under its old name";
  EXPECT_EQ(Names("view"), (std::vector<std::string>{"customer_names"}));
  EXPECT_THROW(db_.Exec("insert into customer (customer_id) values ('200')"), platform::sqlite::SqliteError)
      << "the UNIQUE constraint came with the new table";
}

// "1.9.6" reads as 196, which is newer than 195.
TEST_F(SchemaUpgradeTest, DottedVersionCountsItsDigits) {
  Upgrade(kTablesV1, "customer", "195");
  Upgrade(kTablesV2, "customer", "1.9.6");
  EXPECT_EQ(Column(db_, "select version_str from db_version order by create_time, rowid"),
            (std::vector<std::string>{"195", "196"}));
}

// Two failures, a copy into a table lacking an old column and a statement that does not parse,
// both throw the same fixed message. Tables, view, indexes, rows and version all stay as they
// were, and a correct upgrade still succeeds afterwards.
TEST_F(SchemaUpgradeTest, FailedUpgradeLeavesTheOldTablesAndRows) {
  Upgrade(kTablesV1, "customer\nnote", "1", kViewV1);
  db_.Exec("insert into customer (customer_id, name) values ('7', 'seven')");
  const auto before = Names("table");
  // The old customer has a column the new one lacks: the copy fails.
  const std::string narrower =
      "CREATE TABLE customer (\"id\" integer primary key, \"customer_id\" text);\n"
      "CREATE TABLE db_version (\"version_str\" text, \"create_time\" text);";
  for (const std::string& tables : {narrower, std::string("CREATE TABLE broken (;")}) {
    try {
      Upgrade(tables, "customer", "2", kViewV1);
      ADD_FAILURE() << "upgrade passed: " << tables;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "執行資料庫升級作業失敗.");
    }
    EXPECT_EQ(Names("table"), before);
    EXPECT_EQ(Names("view"), (std::vector<std::string>{"customer_names"}));
    EXPECT_EQ(Names("index"), (std::vector<std::string>{"ix_note", "sqlite_autoindex_customer_1"}));
    EXPECT_EQ(Column(db_, "select name from customer"), std::vector<std::string>{"seven"});
    EXPECT_EQ(Column(db_, "select version_str from db_version"), std::vector<std::string>{"1"});
  }
  Upgrade(kTablesV2, "customer", "2");  // and a correct one still works afterwards
  EXPECT_EQ(Column(db_, "select name || memo from customer"), std::vector<std::string>{"sevenm"});
}

// Customer and DB_Version match the listed lowercase names. Their rows are carried over, and no
// renamed copy is left behind.
TEST_F(SchemaUpgradeTest, OldTableNamesMatchIgnoringLetterCaseAsSQLiteDoes) {
  db_.Exec(
      "CREATE TABLE Customer (\"ID\" integer primary key, customer_id text, name text);"
      "insert into Customer (customer_id, name) values ('5', 'five');"
      "CREATE TABLE DB_Version (version_str text, create_time text);"
      "insert into DB_Version values ('1', '2024-01-01 00:00:00')");
  Upgrade(kTablesV2, "customer\nnote", "2");
  EXPECT_EQ(Column(db_, "select customer_id || name || memo from customer"), std::vector<std::string>{"5fivem"});
  EXPECT_EQ(Column(db_, "select version_str from db_version order by create_time"),
            (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Names("table"), (std::vector<std::string>{"customer", "db_version", "note"})) << "nothing kept aside";
}

// A statement runs when its line ends in ";". So "a" and "b" run together, "c" runs across two
// lines, and "d", with no ";", never runs.
TEST_F(SchemaUpgradeTest, StatementsRunAtEachLineEndingInASemicolon) {
  // Two statements on one line run together; text after the last ";" line is not run.
  Upgrade(
      "CREATE TABLE a (x);CREATE TABLE b (y);\nCREATE TABLE\nc (z);\n"
      "CREATE TABLE db_version (version_str, create_time);\nCREATE TABLE d (w)",
      "", "1");
  EXPECT_EQ(Names("table"), (std::vector<std::string>{"a", "b", "c", "db_version"}));
}

// A protocol other than "sqlite" throws before any table is made. QuoteIdentifier doubles each '"'
// and wraps the name in quotes, and it throws on an empty name or a line break.
TEST_F(SchemaUpgradeTest, OtherProtocolsAreRefusedAndNamesAreQuoted) {
  EXPECT_THROW(UpgradeSchema("x", db_, "mysql-5", "", kTablesV1, "", "1", clock_), std::exception);
  EXPECT_EQ(Names("table"), std::vector<std::string>{});
  EXPECT_EQ(QuoteIdentifier("we\"ird name"), "\"we\"\"ird name\"");
  EXPECT_THROW(QuoteIdentifier(""), std::exception);
  EXPECT_THROW(QuoteIdentifier("a\nb"), std::exception);
  db_.Exec(
      "CREATE TABLE \"odd \"\"name\" (\"id\" integer primary key, \"v\" text); insert into \"odd \"\"name\" (v) values "
      "('1')");
  // The listed name odd "name is quoted for the copy, so its row survives the upgrade.
  Upgrade("CREATE TABLE \"odd \"\"name\" (\"id\" integer primary key, \"v\" text);\n" + kTablesV1, "odd \"name", "1");
  EXPECT_EQ(Column(db_, "select v from \"odd \"\"name\""), std::vector<std::string>{"1"});
}

// DigitsOnly keeps only the digits and gives "0" when there are none. The comparison is by number
// and returns -1, 0 or 1, so "010" equals "10" and "9" is older than "10".
TEST(VersionNumbersTest, CompareAsWholeNumbers) {
  EXPECT_EQ(DigitsOnly("1.9.6"), "196");
  EXPECT_EQ(DigitsOnly("v."), "0");
  EXPECT_EQ(CompareVersionNumbers("9", "10"), -1);
  EXPECT_EQ(CompareVersionNumbers("010", "10"), 0);
  EXPECT_EQ(CompareVersionNumbers("1001", "999"), 1);
  EXPECT_EQ(CompareVersionNumbers("0", "0"), 0);
}

}  // namespace
}  // namespace qgx::maindb::test
