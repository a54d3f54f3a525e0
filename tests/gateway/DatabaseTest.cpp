// Migrations on prepared databases and the main-database helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "GatewayFixture.h"
#include "gateway/core/QGX_SERVICE_Core.h"
#include "maindb/Schema.h"
#include "platform/Sqlite.h"

namespace qgx::gateway::test {
namespace {

namespace fs = std::filesystem;

class DatabaseTest : public GatewayTest {
 protected:
  // An older main database: number columns typed text, the view without type G.
  void MakeOldSchema(bool viewWithG) {
    // The prepared database is deleted first, so the old schema below is built on an empty file
    // rather than on top of the shipped tables.
    fs::remove(DbPath());
    ExecSql(
        "CREATE TABLE customer (id integer primary key, customer_id text, customer_name text, auth_code text, "
        "verified integer, is_zqv_customer integer, memo text, create_time text, dispatchinfo text, dispatchflag text);"
        "CREATE TABLE waybill_range (id integer primary key, customer_id varchar(12) not null, waybill_type "
        "varchar(1) not null, waybill_id_start varchar(11) not null, waybill_id_end varchar(11) not null, "
        "waybill_id_current varchar(11) not null default '0', full integer not null default 0, create_time datetime);"
        "CREATE TABLE update_log (update_time text, log_type integer, log text);"
        "insert into customer values (1, 'C1', 'One', 'code1', 1, 1, '', '2024-01-01', null, null);"
        "insert into customer values (2, 'C2', 'Two', '', 1, 0, '', '2024-01-01', null, null);"
        "insert into customer values (3, 'C3', 'Three', 'code3', 0, 0, '', '2024-01-01', null, null);"
        "insert into waybill_range values (7, 'C1', 'A', '000000101', '000000200', '000000151', 0, '2024-01-01');"
        "insert into waybill_range values (9, 'C1', 'A', '000000301', '000000310', '000000301', 0, '2024-01-02');"
        "insert into waybill_range values (12, 'C1', 'B', '00000000001', '00000000100', '00000000100', 1, null);");
    // The view text is taken from the shipped constant, so the test view matches what the service
    // itself would create.
    std::string view = maindb::kCustomerWaybillRemainViewSql;
    // The view is cut just before the union branch that selects type 'G', and a semicolon is
    // added. If the marker is not found, find gives npos, and the whole text is kept with an extra
    // semicolon.
    if (!viewWithG)
      view = view.substr(0, view.find(" union  select customer.customer_id, customer_name, auth_code, "
                                      "verified, is_zqv_customer, customer.create_time, 'G'")) +
             ";";
    ExecSql(view);
  }
  // Reads the view as "customer_id,type,remain" rows joined by semicolons, sorted by customer and
  // type, so the tests can compare plain strings.
  std::string Remain() const {
    return QueryText("select customer_id, waybill_type, remain from customer_waybill_remain order by 1, 2");
  }
};

// The old schema stores the range numbers as text with leading zeros; after one start of the core
// they must be integers with the zeros gone. Ids, full flags and a null create_time must carry
// over, and each row must get waybill_id_kind 1.
TEST_F(DatabaseTest, TextTypedRangesAreRebuiltNumericKeepingRowsIdsAndAWorkingView) {
  MakeOldSchema(true);
  (*file_)[{"Admin", "reView"}] = "true";
  { TdmQGX_SERVICE_Core core(Settings()); }
  EXPECT_EQ(QueryText("select id, customer_id, waybill_type, waybill_id_start, waybill_id_end, waybill_id_current, "
                      "full, create_time, waybill_id_kind, typeof(waybill_id_start) from waybill_range order by id"),
            "7,C1,A,101,200,151,0,2024-01-01,1,integer;9,C1,A,301,310,301,0,2024-01-02,1,integer;"
            "12,C1,B,1,100,100,1,null,1,integer");
  // The view still names waybill_range, and answers: C2 has no auth code, C3
  // is no zqv customer (no B row), types without open ranges give null.
  EXPECT_NE(QueryText("select sql from sqlite_master where name = 'customer_waybill_remain'")
                .find("left join waybill_range  on waybill_type = 'A'"),
            std::string::npos);
  // C2 is missing because its auth code is empty. C1's B range (id 12) is marked full, so B shows
  // null like the types that have no range at all.
  EXPECT_EQ(Remain(), "C1,A,60;C1,B,null;C1,C,null;C1,E,null;C1,G,null;C3,A,null;C3,C,null;C3,E,null;C3,G,null");
  // The migration renames and copies the table; no table whose name matches this pattern may be
  // left behind afterwards.
  EXPECT_EQ(QueryText("select count(*) from sqlite_master where name like 'oXHF%'"), "0");
  const std::string first = LogText();
  EXPECT_NE(first.find("REC> Check_WaybillID_DataType count => 0"), std::string::npos);
  EXPECT_NE(first.find("REC> Check_WaybillID_DataType is not numeric"), std::string::npos);
  for (const char* line :
       {"REC> Alert_WaybillID_DataType() Begin.", "REC> Alert_WaybillID_DataType rename waybill_range",
        "REC> Alert_WaybillID_DataType create new waybill_range",
        "REC> Alert_WaybillID_DataType reload data to waybill_range", "REC> Alert_WaybillID_DataType()  End."})
    EXPECT_NE(first.find(line), std::string::npos) << line;
  // The whole log is streamed on failure, so a broken step shows its own error lines.
  EXPECT_EQ(first.find("Alert_WaybillID_DataType() Failed."), std::string::npos) << first;

  { TdmQGX_SERVICE_Core core(Settings()); }
  // Only the log written by the second start is checked, by skipping the first run's length.
  const std::string second = LogText().substr(first.size());
  EXPECT_NE(second.find("REC> Check_WaybillID_DataType is numeric"), std::string::npos);
  // A second start finds the numeric form and must not migrate again.
  EXPECT_EQ(second.find("Alert_WaybillID_DataType() Begin."), std::string::npos);
}

// The stored table texts are tested for the exact text, letter case
// included: a table written in capitals is not the numeric form.
TEST_F(DatabaseTest, TheMigrationChecksMatchTheExactText) {
  // The table is already numeric, but it names one column in capitals, so its stored SQL differs
  // only in letter case from the form the check expects.
  ExecSql(
      "drop view customer_waybill_remain; drop table waybill_range;"
      "CREATE TABLE waybill_range (id integer primary key, customer_id varchar(12), waybill_type varchar(1), "
      "\"WAYBILL_ID_START\" NUMERIC, waybill_id_end numeric, waybill_id_current numeric, full integer, "
      "create_time datetime, waybill_id_kind integer);");
  std::string view = maindb::kCustomerWaybillRemainViewSql;
  // Replaces every match, 18 characters each (the length of "waybill_type = 'G'"). The replacement
  // is in capitals and no longer matches, so the loop ends once no match remains.
  for (std::size_t at; (at = view.find("waybill_type = 'G'")) != std::string::npos;) {
    view.replace(at, 18, "WAYBILL_TYPE = 'G'");
  }
  ExecSql(view);
  (*file_)[{"Admin", "reView"}] = "true";
  { TdmQGX_SERVICE_Core core(Settings()); }
  const std::string log = LogText();
  EXPECT_NE(log.find("REC> Check_WaybillID_DataType count => 0"), std::string::npos) << log;
  // Both checks report count 0, which shows that a case-only difference is not taken as the
  // expected text.
  EXPECT_NE(log.find("REC> Check_View count => 0"), std::string::npos) << log;
}

// When the copy into the rebuilt table fails, the original rows, their text values and the working
// view must all survive.
TEST_F(DatabaseTest, AFailedRebuildLosesNoRange) {
  MakeOldSchema(true);
  // The copy step fails: the old table lacks a column it reads.
  ExecSql("drop view customer_waybill_remain; alter table waybill_range drop column create_time;");
  ExecSql(maindb::kCustomerWaybillRemainViewSql);
  (*file_)[{"Admin", "reView"}] = "true";
  { TdmQGX_SERVICE_Core core(Settings()); }
  EXPECT_NE(LogText().find("ERR> Alert_WaybillID_DataType() Failed."), std::string::npos);
  // The values are still the original zero-padded text, so the old table was restored rather than
  // replaced.
  EXPECT_EQ(QueryText("select id, waybill_id_start from waybill_range order by id"),
            "7,000000101;9,000000301;12,00000000001");
  EXPECT_EQ(QueryText("select count(*) from sqlite_master where name like 'oXHF%'"), "0");
  // The first row still reads C1,A,60, so the view answers as it did before the failed rebuild.
  EXPECT_EQ(Remain().substr(0, 9), "C1,A,60;C");
}

// The view the service rebuilds is the one of the shipped schema.
TEST_F(DatabaseTest, TheRebuiltViewIsTheShippedOne) {
  // The shipped schema must contain the view constant verbatim; otherwise a rebuild would produce
  // a view that differs from a fresh install.
  EXPECT_NE(MainSchemaSql().find(maindb::kCustomerWaybillRemainViewSql), std::string::npos);
}

TEST_F(DatabaseTest, MissingSystemConfigIsCreated) {
  ExecSql("drop table system_config");
  { TdmQGX_SERVICE_Core core(Settings()); }
  // The table is recreated during startup, and both the missing table and its creation are logged.
  EXPECT_EQ(QueryText("select count(*) from sqlite_master where type = 'table' and name = 'system_config'"), "1");
  const std::string log = LogText();
  EXPECT_NE(log.find("REC> Check_SystemConfig_Table not have system_config"), std::string::npos);
  EXPECT_NE(log.find("REC> Create_SystemConfig_Table Added system_config table"), std::string::npos);
  // The recreated table rejects a row that gives only code, so it is not a bare table without
  // constraints.
  EXPECT_THROW(ExecSql("insert into system_config (code) values ('x')"), platform::sqlite::SqliteError);
}

TEST_F(DatabaseTest, ViewRebuildRules) {
  struct Case {
    bool viewWithG;
    const char* reView;
    bool rebuilt;
  };
  // There are three cases. A view with G and reView "true" is left alone. A view without G is
  // rebuilt even though reView is "true". An empty reView forces a rebuild.
  for (const Case c : {Case{true, "true", false}, Case{false, "true", true}, Case{true, "", true}}) {
    MakeOldSchema(c.viewWithG);
    // The settings are cleared for each case, so a reView saved by the previous case cannot leak
    // into the next one.
    file_->clear();
    (*file_)[{"Admin", "reView"}] = c.reView;
    const std::size_t before = LogText().size();
    { TdmQGX_SERVICE_Core core(Settings()); }
    const std::string log = LogText().substr(before);
    // The case values are streamed with a failure, to show which case broke.
    EXPECT_EQ(log.find("REC> Drop View") != std::string::npos, c.rebuilt) << c.viewWithG << c.reView;
    // Whichever path is taken, the view ends up containing the G branch.
    EXPECT_NE(QueryText("select sql from sqlite_master where name = 'customer_waybill_remain'").find("'G'"),
              std::string::npos);
    if (c.rebuilt) {
      // After a rebuild, the service writes reView back as "true", which is what stops it from
      // rebuilding again on the next start.
      const std::string saved = (*file_)[{"Admin", "reView"}];
      EXPECT_EQ(saved, "true");
    }
    EXPECT_EQ(Remain().substr(0, 8), "C1,A,60;");
  }
}

TEST_F(DatabaseTest, RebuildOfAMissingViewFailsAndTriesAgainNextTime) {
  ExecSql("drop view customer_waybill_remain");
  (*file_)[{"Admin", "reView"}] = "";
  { TdmQGX_SERVICE_Core core(Settings()); }
  // Rebuilding a view that does not exist fails and is logged.
  EXPECT_NE(LogText().find("ERR> ReBiuld_View() Failed."), std::string::npos);
  const std::string saved = (*file_)[{"Admin", "reView"}];
  // reView stays empty after the failure, so the next start tries the rebuild again.
  EXPECT_EQ(saved, "");
}

TEST_F(DatabaseTest, Helpers) {
  // Ab1 has two dispatch codes in its JSON, and B2 has null dispatchinfo. system_config holds a
  // JSON tag under the key made from customer id plus type, "Ab1G".
  ExecSql(
      "insert into customer (id, customer_id, customer_name, auth_code, dispatchinfo) values "
      "(1, 'Ab1', 'x', 'c', '{\"data\":[{\"Code\":\"A\"},{\"Code\":\"G\"}]}'), (2, 'B2', 'y', 'c', null);"
      "insert into system_config values ('Ab1G', '{\"data\":[{\"Code\":\"G\",\"Limit\":\"40\"}]}');");
  TdmQGX_SERVICE_Core core(Settings());
  EXPECT_TRUE(core.CustomerExists("Ab1"));
  EXPECT_FALSE(core.CustomerExists("ab1"));  // letter case counts
  // A quote-laden id must not match any row, which shows the id is bound as a parameter rather
  // than spliced into the SQL.
  EXPECT_FALSE(core.CustomerExists("x' or '1'='1"));
  EXPECT_EQ(core.GetCustomerDispatchTypes("Ab1"), (std::vector<std::string>{"A", "G"}));
  // Null dispatchinfo and an unknown customer both fall back to the single type "A".
  EXPECT_EQ(core.GetCustomerDispatchTypes("B2"), (std::vector<std::string>{"A"}));
  EXPECT_EQ(core.GetCustomerDispatchTypes("nobody"), (std::vector<std::string>{"A"}));
  std::string value = "kept";
  core.GetSystemConfigTag("Ab1", "G", "Limit", value);
  EXPECT_EQ(value, "40");
  // An unknown customer overwrites the caller's value with an empty string rather than leaving it
  // as it was.
  core.GetSystemConfigTag("nobody", "G", "Limit", value);
  EXPECT_EQ(value, "");
  EXPECT_NE(LogText().find("REC> Tag , Result => Limit , 40"), std::string::npos);

  // The text is stored verbatim in a table that still exists, so the log is bound as a value and
  // not executed as SQL. The stored time is 19 characters long.
  core.AddUpdateLog(2, "address '); drop table update_log; --");
  EXPECT_EQ(QueryText("select log_type, log, length(update_time) from update_log"),
            "2,address '); drop table update_log; --,19");

  // A database failure: logged, answered false / empty, value kept.
  ExecSql("drop table customer");
  // Once the customer table is gone, queries fail. The lookup answers false, the dispatch list
  // comes back empty, and the failing SQL is logged with its placeholder.
  EXPECT_FALSE(core.CustomerExists("Ab1"));
  EXPECT_TRUE(core.GetCustomerDispatchTypes("Ab1").empty());
  EXPECT_NE(LogText().find("ERR> Execute Sqlite SQL Command fail. SQL=\"select customer_id from customer where "
                           "customer_id = ?\"."),
            std::string::npos);
}

TEST_F(DatabaseTest, IntegrityChecksSetTheirFlagsAndCreateNothing) {
  TdmQGX_SERVICE_Core core(Settings());
  core.CheckQgxDBIntegrity();
  // The fixture's main database passes its check, so its damaged flag is false.
  EXPECT_FALSE(core.Context().QgxDbDamaged());
  core.CheckAddressDBIntegrity();
  // The address database does not exist yet, so its check fails and its flag is set.
  EXPECT_TRUE(core.Context().AddressDbDamaged());
  EXPECT_FALSE(fs::exists(Dir() + "Data/address.sqlite"));  // opened read-only, never created
  EXPECT_NE(LogText().find("ERR> 檢查Tovu五碼郵號資料檔失敗."), std::string::npos);
  // Once the address database exists with a city table, the next check clears the flag.
  ExecSql("create table city (cityname text)", "address.sqlite");
  core.CheckAddressDBIntegrity();
  EXPECT_FALSE(core.Context().AddressDbDamaged());
  // A damaged main database fails its check.
  std::ofstream(DbPath("qgx.sqlite"), std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
  core.CheckQgxDBIntegrity();
  EXPECT_TRUE(core.Context().QgxDbDamaged());
}

class CompanionTest : public DatabaseTest {
 protected:
  void SetUp() override {
    // The base SetUp runs first so the database exists before customer 5 is inserted. The qbQGX
    // setting makes startup sync customers from the companion database.
    DatabaseTest::SetUp();
    ExecSql("insert into customer (id, customer_id, customer_name, auth_code) values (5, 'OLD', 'old', 'c');");
    (*file_)[{"Admin", "qbQGX"}] = "true";
  }
  // Lists every customer column the sync writes, with nulls shown as "null", ordered by id.
  std::string Customers() const {
    return QueryText(
        "select id, customer_id, customer_name, memo, auth_code, verified, is_zqv_customer, "
        "create_time from customer order by id");
  }
};

TEST_F(CompanionTest, DefaultAccountsReplaceTheCustomers) {
  ExecSql(
      "create table webservice_accounts (id integer, login text, password text, created_at text, "
      "default_account text);"
      "insert into webservice_accounts values (3, 'L3', 'p3', '2020-01-01', 't'), (4, 'L4', 'p4', '2020-02-02', 't'),"
      " (6, 'L6', 'p6', '2020-03-03', 'f');",
      "development.sqlite3");
  { TdmQGX_SERVICE_Core core(Settings()); }
  // Only accounts with default_account 't' become customers, and the old customer 5 is removed.
  // Each account's id, created_at and password are kept, its login fills customer_id, name and
  // memo, and verified is set to 1 and is_zqv_customer to 0.
  EXPECT_EQ(Customers(), "3,L3,L3,L3,p3,1,0,2020-01-01;4,L4,L4,L4,p4,1,0,2020-02-02");
  EXPECT_NE(LogText().find("REC> 同步 CustomerID=[L4]"), std::string::npos);
}

TEST_F(CompanionTest, NoDefaultAccountGivesTheTestCustomer) {
  ExecSql(
      "create table webservice_accounts (id integer, login text, password text, created_at text, "
      "default_account text);",
      "development.sqlite3");
  (*file_)[{"Admin", "TestCustomerID"}] = "T1";
  (*file_)[{"Admin", "TestAuthCode"}] = "tc";
  { TdmQGX_SERVICE_Core core(Settings()); }
  // With no default account, a single customer is built from the TestCustomerID and TestAuthCode
  // settings, with id 1 and a fixed create time.
  EXPECT_EQ(Customers(), "1,T1,T1,T1,tc,1,0,2012/08/19");
}

// The row as the shipped schema stores it (verified and is_zqv_customer default to 0).
TEST_F(CompanionTest, AnUnreadableCompanionLeavesTheCustomersAlone) {
  { TdmQGX_SERVICE_Core core(Settings()); }  // no development.sqlite3 at all
  // The companion file is missing, so the sync fails and customer 5 is left untouched.
  EXPECT_EQ(Customers(), "5,OLD,old,null,c,0,0,null");
  // The missing companion file is not created by the attempt.
  EXPECT_FALSE(fs::exists(DbPath("development.sqlite3")));
  ExecSql("create table other (x)", "development.sqlite3");  // no account table
  { TdmQGX_SERVICE_Core core(Settings()); }
  // A companion database without webservice_accounts also leaves the customers alone, and the
  // failing select is logged.
  EXPECT_EQ(Customers(), "5,OLD,old,null,c,0,0,null");
  EXPECT_NE(LogText().find("ERR> Execute Sqlite SQL Command fail. SQL=\"select id, login, password, created_at from "
                           "webservice_accounts where default_account = 't'\"."),
            std::string::npos);
}

}  // namespace
}  // namespace qgx::gateway::test
