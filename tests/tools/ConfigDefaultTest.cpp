// The shipped settings defaults as the build makes them: an "EC" file under
// the settings password whose DB_qgx.sqlite section builds the main database.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "foundation/settings/QGX_Common.h"
#include "foundation/settings/XmlIni.h"
#include "platform/Sqlite.h"
#include "platform/Text.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace qgx {
namespace {

using platform::sqlite::Database;
using platform::sqlite::OpenMode;

class ConfigDefaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    defaults_.SetPassword("tor@wn");
    defaults_.SetRaiseException(true);
    defaults_.LoadFromFile(QGX_CONFIG_DEFAULT_FILE);
  }
  test::TempDir dir_{"qgx_defaults"};
  test::ScopedEnv locks_{"QGX_LOCK_DIR", (dir_.path() / "locks").string()};
  TXmlIni defaults_;
};

// Runs a schema text the way the schema upgrade does: lines are collected
// and the collection runs whenever a line holds ";".
void RunScript(Database& db, const std::string& script) {
  std::istringstream lines(script);
  std::string line;
  std::string statement;
  while (std::getline(lines, line)) {
    statement += line + "\n";
    if (line.find(';') != std::string::npos) {
      db.Exec(statement);
      statement.clear();
    }
  }
}

std::vector<std::string> Columns(Database& db, const std::string& table) {
  std::vector<std::string> out;
  auto st = db.Prepare("select name, type from pragma_table_info(?)");
  st.Bind(1, table);
  // SQLite spells the standard type names in capitals; compare ignoring case.
  while (st.Step()) {
    out.push_back(platform::LowerCase(st.ColumnText(0) + " " + st.ColumnText(1)));
  }
  return out;
}

TEST_F(ConfigDefaultTest, HoldsTheSystemDefaultsInAnAesContainer) {
  EXPECT_EQ(defaults_.EncryptMode(), xiemAES);
  EXPECT_EQ(defaults_["Admin"]["QGXPort"].AsInteger(), 8800);
  EXPECT_EQ(defaults_["Admin"]["Password"].Text(), "vxq");
  EXPECT_FALSE(defaults_["Admin"]["InternetOnline"].AsBool());
  EXPECT_FALSE(defaults_.Exists("Admin", "UploadOBT"));  // the service writes that one
  EXPECT_GE(defaults_["Admin"]["WaybillRemainLow"].AsInteger(), defaults_["Admin"]["MaxCountWaybillAlloc"].AsInteger());
  EXPECT_EQ(defaults_["DB_qgx.sqlite"]["Tables"].Text(), "customer\nwaybill_range\nsystem_config\nupdate_log");
}

TEST_F(ConfigDefaultTest, SchemaSectionBuildsTheMainDatabase) {
  Database db = Database::Open(":memory:", OpenMode::ReadWriteCreate);
  RunScript(db, defaults_["DB_qgx.sqlite"]["CreateTableSQL"].Text());
  RunScript(db, defaults_["DB_qgx.sqlite"]["CreateViewSQL"].Text());

  EXPECT_EQ(Columns(db, "customer"),
            (std::vector<std::string>{"id integer", "customer_id text", "customer_name text", "auth_code text",
                                      "verified integer", "is_zqv_customer integer", "memo text", "create_time text",
                                      "dispatchinfo text", "dispatchflag text"}));
  EXPECT_EQ(Columns(db, "waybill_range"),
            (std::vector<std::string>{"id integer", "customer_id varchar(12)", "waybill_type varchar(1)",
                                      "waybill_id_start numeric", "waybill_id_end numeric",
                                      "waybill_id_current numeric", "full integer", "create_time datetime",
                                      "waybill_id_kind integer", "waybill_id_returned numeric"}));
  EXPECT_EQ(Columns(db, "system_config"), (std::vector<std::string>{"code varchar(255)", "data text"}));
  EXPECT_EQ(Columns(db, "update_log"), (std::vector<std::string>{"update_time text", "log_type integer", "log text"}));
  EXPECT_EQ(Columns(db, "db_version"), (std::vector<std::string>{"version_str text", "create_time text"}));

  // The service's own checks recognise the numeric form and the type G view.
  auto numeric = db.Prepare(
      "select count(*) from sqlite_master where type = 'table' and tbl_name = 'waybill_range' and sql like ?");
  numeric.Bind(1, "%\"waybill_id_start\" numeric%");
  ASSERT_TRUE(numeric.Step());
  EXPECT_EQ(numeric.ColumnInt64(0), 1);
  auto view = db.Prepare("select sql from sqlite_master where type = 'view' and name = 'customer_waybill_remain'");
  ASSERT_TRUE(view.Step());
  std::string view_sql = defaults_["DB_qgx.sqlite"]["CreateViewSQL"].Text();
  view_sql.pop_back();  // SQLite keeps the statement without its ";"
  EXPECT_EQ(view.ColumnText(0), view_sql);

  db.Exec(
      "insert into customer (customer_id, customer_name, auth_code, verified, is_zqv_customer, create_time) values "
      "('100', 'A', 'code', 1, 1, '2024-01-01'), ('200', 'B', 'code', 1, 0, '2024-01-01'), "
      "('300', 'C', '', 1, 1, '2024-01-01');"
      "insert into waybill_range (customer_id, waybill_type, waybill_id_start, waybill_id_end, waybill_id_current) "
      "values ('100', 'A', 1, 100, 51), ('100', 'A', 200, 209, 200);");
  auto rows = db.Prepare(
      "select customer_id, waybill_type, ifnull(remain, 'null') from customer_waybill_remain "
      "order by customer_id, waybill_type");
  std::vector<std::string> got;
  while (rows.Step()) got.push_back(rows.ColumnText(0) + rows.ColumnText(1) + "=" + rows.ColumnText(2));
  EXPECT_EQ(got, (std::vector<std::string>{"100A=60", "100B=null", "100C=null", "100E=null", "100G=null", "200A=null",
                                           "200C=null", "200E=null", "200G=null"}));
}

// What creates a main database (tests, the demo, the benchmarks) reads the
// schema through MainDbSchemaSql: the two texts of the section, in order.
TEST_F(ConfigDefaultTest, MainDbSchemaSqlReadsTheSchemaSection) {
  EXPECT_EQ(MainDbSchemaSql(QGX_CONFIG_DEFAULT_FILE), defaults_["DB_qgx.sqlite"]["CreateTableSQL"].Text() + "\n" +
                                                          defaults_["DB_qgx.sqlite"]["CreateViewSQL"].Text());
  EXPECT_EQ(MainDbSchemaSql((dir_.path() / "missing.xi").string()), "");
}

}  // namespace
}  // namespace qgx
