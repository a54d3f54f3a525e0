// Schema: the main database's own schema texts (the view of remaining
// numbers, the tables the gateway creates or rebuilds) and the checks and
// changes of the schema that the gateway makes at start and before a
// recall or a customer check. The control panel's upgrade to the schema the
// settings carry is SchemaUpgrade.
//
// Every function runs on the connection it is given; the caller holds the
// main database's lock. Failures raise SqliteError unchanged.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/Sqlite.h"

namespace qgx::maindb {

// The view customer_waybill_remain: per customer with an authorisation code
// and per type, the numbers left in its open ranges.
extern const char* const kCustomerWaybillRemainViewSql;
// Table waybill_range as the rebuild of its number columns creates it.
extern const char* const kWaybillRangeTableSql;
// Table system_config (the back end's rules and code tables by code).
extern const char* const kSystemConfigTableSql;

// Whether the main database passes SQLite's integrity check.
bool IntegrityOk(platform::sqlite::Database& db);

// How many creation texts of waybill_range still declare waybill_id_start
// as "numeric" in quotes (the old form that the rebuild replaces).
std::int64_t CountQuotedNumericWaybillIds(platform::sqlite::Database& db);
// Rebuilds waybill_range from kWaybillRangeTableSql with every row kept
// (waybill_id_kind 1 for all), in one transaction, the view kept on the
// new table. Logs each step.
void RebuildWaybillRangeTable(platform::sqlite::Database& db);

bool HasSystemConfigTable(platform::sqlite::Database& db);
void CreateSystemConfigTable(platform::sqlite::Database& db);

// How many creation texts of the view know type G.
std::int64_t CountRemainViewsWithTypeG(platform::sqlite::Database& db);
// Drops the view and creates it from kCustomerWaybillRemainViewSql, both or
// neither. Logs each step.
void RebuildRemainView(platform::sqlite::Database& db);

// Whether waybill_range has waybill_id_returned, the first number a recall
// took for return (null where none was; whether the back end confirmed them
// the column does not say); databases made before it have not.
bool WaybillRangeHasReturnedColumn(platform::sqlite::Database& db);
// Adds waybill_id_returned in place: every row stays as it is, none saying
// that anything of it was taken for return.
void AddWaybillRangeReturnedColumn(platform::sqlite::Database& db);
// Whether the creation text of waybill_range names create_time.
bool WaybillRangeHasCreateTime(platform::sqlite::Database& db);
void AddWaybillRangeCreateTime(platform::sqlite::Database& db);

// How many creation texts of table customer contain the column's name.
std::int64_t CountCustomerTablesNaming(platform::sqlite::Database& db, std::string_view column);
// Adds a text column to table customer. REQUIRES: column is one of the
// program's own names, never a value from outside.
void AddCustomerTextColumn(platform::sqlite::Database& db, std::string_view column);

}  // namespace qgx::maindb
