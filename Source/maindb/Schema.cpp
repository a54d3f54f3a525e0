// The main database's schema texts and the gateway's checks and changes of
// its schema. The counts bind the text they look for.
#include "maindb/Schema.h"

#include <string>

#include "foundation/log/LogFunc.h"
#include "platform/ScopeExit.h"

namespace qgx::maindb {

using platform::sqlite::Database;
using platform::sqlite::Statement;
using platform::sqlite::Transaction;

// There is one branch per type letter A, B, C, E and G, joined by union. The left join keeps a
// customer that has an auth_code even without open ranges, and its remain is null. remain sums end
// - current + 1 over ranges with full = 0, so end 1100 and current 1001 give 100. Type B is listed
// only for is_zqv_customer = 1.
const char* const kCustomerWaybillRemainViewSql =
    "CREATE VIEW customer_waybill_remain  as  select customer.customer_id, customer_name, auth_code, verified, "
    "is_zqv_customer, customer.create_time, 'A' as waybill_type, sum(waybill_id_end - waybill_id_current + 1) as "
    "remain from customer  left join waybill_range  on waybill_type = 'A' and customer.customer_id = "
    "waybill_range.customer_id  and full = 0  where auth_code <> '' group by customer.customer_id, customer_name, "
    "auth_code, verified, is_zqv_customer, customer.create_time, waybill_type  union  select "
    "customer.customer_id, customer_name, auth_code, verified, is_zqv_customer, customer.create_time, 'B' as "
    "waybill_type, sum(waybill_id_end - waybill_id_current + 1) as remain  from customer  left join "
    "waybill_range   on waybill_type = 'B' and customer.customer_id = waybill_range.customer_id and full = 0   "
    "where auth_code <> '' and is_zqv_customer = 1  group by customer.customer_id, customer_name, auth_code, "
    "verified, is_zqv_customer, customer.create_time, waybill_type  union  select customer.customer_id, "
    "customer_name, auth_code, verified, is_zqv_customer, customer.create_time, 'C' as waybill_type, "
    "sum(waybill_id_end - waybill_id_current + 1) as remain  from customer  left join waybill_range on "
    "waybill_type = 'C' and customer.customer_id = waybill_range.customer_id and full = 0 where auth_code <> '' "
    "group by customer.customer_id, customer_name, auth_code, verified, is_zqv_customer, customer.create_time, "
    "waybill_type  union  select customer.customer_id, customer_name, auth_code, verified, is_zqv_customer, "
    "customer.create_time, 'E' as waybill_type, sum(waybill_id_end - waybill_id_current + 1) as remain  from "
    "customer  left join waybill_range on waybill_type = 'E' and customer.customer_id = "
    "waybill_range.customer_id and full = 0 where auth_code <> '' group by customer.customer_id, customer_name, "
    "auth_code, verified, is_zqv_customer, customer.create_time, waybill_type union  select "
    "customer.customer_id, customer_name, auth_code, verified, is_zqv_customer, customer.create_time, 'G' as "
    "waybill_type, sum(waybill_id_end - waybill_id_current + 1) as remain  from customer  left join "
    "waybill_range on waybill_type = 'G' and customer.customer_id = waybill_range.customer_id and full = 0 where "
    "auth_code <> '' group by customer.customer_id, customer_name, auth_code, verified, is_zqv_customer, "
    "customer.create_time, waybill_type;";

// The quoted "waybill_id_start" numeric text here is the form CountQuotedNumericWaybillIds
// searches for, so both must change together.
const char* const kWaybillRangeTableSql =
    "CREATE TABLE waybill_range (\"id\" integer primary key, \"customer_id\" varchar(12) not null, "
    "\"waybill_type\" varchar(1) not null, \"waybill_id_start\" numeric not null, "
    "\"waybill_id_end\" numeric not null, \"waybill_id_current\" numeric not null default 0, "
    "\"full\" integer not null default 0, \"create_time\" datetime, \"waybill_id_kind\" integer default 1, "
    "\"waybill_id_returned\" numeric)";

const char* const kSystemConfigTableSql =
    "CREATE TABLE system_config (code VARCHAR(255) NOT NULL, data TEXT NOT NULL DEFAULT NULL, "
    "PRIMARY KEY (code ASC))";

namespace {

// The bound text is the only parameter. A statement giving no row counts as 0.
std::int64_t CountRows(Database& db, const char* sql, std::string_view param) {
  Statement st = db.Prepare(sql);
  st.Bind(1, param);
  return st.Step() ? st.ColumnInt64(0) : 0;
}

}  // namespace

bool IntegrityOk(Database& db) {
  Statement st = db.Prepare("PRAGMA integrity_check");
  return st.Step() && st.ColumnText(0) == "ok";
}

std::int64_t CountQuotedNumericWaybillIds(Database& db) {
  // This counts the waybill_range table whose stored create text holds that exact quoted form. It
  // gives 0 for a table created with other spellings or types.
  return CountRows(db,
                   "select count(*) from sqlite_master where type = 'table' and "
                   "tbl_name = 'waybill_range' and instr(sql, ?) > 0",
                   "\"waybill_id_start\" numeric");
}

void RebuildWaybillRangeTable(Database& db) {
  // Since SQLite 3.26 a rename rewrites the views that name the table,
  // which would leave customer_waybill_remain on the temporary table
  // dropped below. The legacy rule keeps the view on "waybill_range".
  // One transaction: a failed step loses no number range.
  db.Exec("PRAGMA legacy_alter_table = ON");
  const platform::ScopeExit restore([&] {
    try {
      db.Exec("PRAGMA legacy_alter_table = OFF");
    } catch (...) {
      // Only this connection keeps the rule, and the step's own
      // failure (if any) is the one worth reporting.
    }
  });
  Transaction tx(db);
  LogRec("Alert_WaybillID_DataType rename waybill_range");
  // The table is renamed first so that the new table can take the original name in the next step.
  db.Exec("ALTER TABLE main.waybill_range RENAME TO oXHFcGcd04oXHFcGcd04_waybill_range");
  LogRec("Alert_WaybillID_DataType create new waybill_range");
  db.Exec(kWaybillRangeTableSql);
  LogRec("Alert_WaybillID_DataType reload data to waybill_range");
  // Row ids are kept, so references by id still hold. Every row gets waybill_id_kind 1, and
  // waybill_id_returned stays null.
  db.Exec(
      "insert into waybill_range (id, customer_id, waybill_type, waybill_id_start, waybill_id_end, "
      "waybill_id_current, full, create_time, waybill_id_kind) select id, customer_id, waybill_type, "
      "waybill_id_start, waybill_id_end, waybill_id_current, full, create_time, 1 from "
      "oXHFcGcd04oXHFcGcd04_waybill_range");
  // The old table is dropped inside the transaction, so a rollback restores it along with the
  // renamed data.
  db.Exec("drop table oXHFcGcd04oXHFcGcd04_waybill_range");
  tx.Commit();
}

bool HasSystemConfigTable(Database& db) {
  // The table name is bound, so this counts tables of that exact name.
  return CountRows(db, "select count(*) from sqlite_master where type = 'table' and tbl_name = ?", "system_config") > 0;
}

void CreateSystemConfigTable(Database& db) { db.Exec(kSystemConfigTableSql); }

std::int64_t CountRemainViewsWithTypeG(Database& db) {
  // This looks for the G branch of kCustomerWaybillRemainViewSql. It gives 0 for a stored view
  // written without it.
  return CountRows(db,
                   "select count(*) from sqlite_master where type = 'view' and "
                   "tbl_name = 'customer_waybill_remain' and instr(sql, ?) > 0",
                   "waybill_type = 'G'");
}

void RebuildRemainView(Database& db) {
  // Drop and create together, so that a failed create keeps the old view.
  Transaction tx(db);
  LogRec("Drop View");
  // The old view must be dropped first, because SQLite refuses to create a view whose name already
  // exists.
  db.Exec("drop view customer_waybill_remain");
  LogRec("ReBiuld_View create customer_waybill_remain");
  db.Exec(kCustomerWaybillRemainViewSql);
  tx.Commit();
}

bool WaybillRangeHasCreateTime(Database& db) {
  // Any mention of create_time in the stored text counts, not only a column of that name.
  Statement st = db.Prepare(
      "select count(*) from sqlite_master where type = 'table' and tbl_name = 'waybill_range' and "
      "instr(sql, 'create_time') > 0");
  return st.Step() && st.ColumnInt64(0) > 0;
}

void AddWaybillRangeCreateTime(Database& db) { db.Exec("alter table waybill_range add column create_time DATETIME"); }

bool WaybillRangeHasReturnedColumn(Database& db) {
  Statement st = db.Prepare("select count(*) from pragma_table_info('waybill_range') where name = ?");
  st.Bind(1, "waybill_id_returned");
  return st.Step() && st.ColumnInt64(0) > 0;
}

void AddWaybillRangeReturnedColumn(Database& db) {
  db.Exec("alter table waybill_range add column waybill_id_returned numeric");
}

std::int64_t CountCustomerTablesNaming(Database& db, std::string_view column) {
  // like with '%column%' matches anywhere in the stored text and ignores ASCII case. For example,
  // 'memo' also matches a column 'memo2'.
  return CountRows(db, "select count(*) from sqlite_master where type = 'table' and name = 'customer' and sql like ?",
                   "%" + std::string(column) + "%");
}

void AddCustomerTextColumn(Database& db, std::string_view column) {
  // The column name is joined into the statement text because SQLite cannot bind identifiers.
  // Callers pass only fixed names.
  db.Exec("alter table main.customer add column " + std::string(column) + " text");
}

}  // namespace qgx::maindb
