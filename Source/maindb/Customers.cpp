// The statements on table customer and the reads of the view of remaining
// numbers. The gateway's per-request lookups are kept compiled.
#include "maindb/Customers.h"

#include "foundation/base/NumberText.h"

namespace qgx::maindb {

using platform::sqlite::Database;
using platform::sqlite::Statement;

// These texts are declared extern in Customers.h so that a caller can name a failed statement in
// its log. The functions below prepare these same arrays, so an edit here changes both what runs
// and what the log shows.
const char kCustomerIdSql[] = "select customer_id from customer where customer_id = ?";
const char kDispatchInfoSql[] = "select customer_id, ifnull(dispatchinfo, '') from customer where customer_id = ?";
const char kCustomerIdsByRowSql[] = "select customer_id from customer order by id";
// Rows whose auth_code is null or empty are left out. The row id comes first so that the check can
// mark each row through MarkVerifiedByRow or MarkUnverifiedByRow.
const char kCustomersToCheckSql[] =
    "select id, customer_id, auth_code from customer where ifnull(auth_code, '') <> '' order by id";
// The verified mark and is_zqv_customer are set in one statement. zqv is parameter 1 because its
// placeholder comes before the row id in the text.
const char kMarkVerifiedByRowSql[] = "update customer set verified = 1, is_zqv_customer = ? where id = ?";
const char kMarkUnverifiedByRowSql[] = "update customer set verified = 0 where id = ?";
const char kStoreDispatchInfoSql[] = "update customer set dispatchinfo = ? where customer_id = ?";
// ifnull turns a null dispatchflag into '' before the join, because in SQLite null || 'C' is null
// and the letters would be lost. For example, 'AB' with types 'C' becomes 'ABC', and null with 'C'
// becomes 'C'. Letters already present are appended again.
const char kAppendDispatchFlagSql[] =
    "update customer set dispatchflag = ifnull(dispatchflag, '') || ? where customer_id = ?";
const char kClearDispatchFlagSql[] = "update customer set dispatchflag = '' where customer_id = ?";
// The caller supplies the row id. verified is fixed at 1 and is_zqv_customer at 0. Six
// placeholders take seven bindings in InsertCompanionAccount, because the login fills three of
// them.
const char kInsertCompanionAccountSql[] =
    "insert into customer (id, customer_id, customer_name, memo, auth_code, verified, is_zqv_customer, "
    "create_time) values (?, ?, ?, ?, ?, 1, 0, ?)";
// remain is the view's sum, which is null for a type without an open range. SQLite sorts nulls
// before any number in ascending order, so those rows come first.
const char kLoginsByRemainSql[] = "select customer_id, auth_code from customer_waybill_remain order by remain";
// ifnull turns the view's null sum into '', which is how VisitRemainByType tells "no open range"
// from a count.
const char kRemainByTypeSql[] =
    "select waybill_type, ifnull(remain, '') from customer_waybill_remain where customer_id = ? "
    "order by waybill_type";
// The inner joins keep a customer and type only when both system_config rows exist. For customer
// '123' and type 'A', the codes must be '123A' and '123TA'. remain stays unconverted and may be
// null here.
const char kStatusRowsSql[] =
    "select w.customer_id, w.customer_name, w.verified, w.is_zqv_customer, w.create_time, w.waybill_type, "
    "w.remain, s_info.data, s_taken.data from customer_waybill_remain w "
    "inner join customer c on c.customer_id = w.customer_id "
    "inner join system_config s_info on s_info.code = w.customer_id || w.waybill_type "
    "inner join system_config s_taken on s_taken.code = w.customer_id || 'T' || w.waybill_type "
    "order by w.customer_id, w.waybill_type";

namespace {

// This is false when the statement gives no row. It is true only for a count above zero.
bool CountsAny(Statement& st) { return st.Step() && st.ColumnInt64(0) > 0; }

// The fields the customer page edits, as parameters 1 to 6.
Statement& BindEditedFields(Statement& st, const CustomerRow& row) {
  // The order must match the column lists of both the insert and the update. Each lists these six
  // columns in this order, and each binds parameter 7 itself through the returned statement.
  return st.Bind(1, row.customer_id)
      .Bind(2, row.customer_name)
      .Bind(3, row.auth_code)
      .Bind(4, row.verified)
      .Bind(5, row.is_zqv_customer)
      .Bind(6, row.memo);
}

}  // namespace

// ---- the gateway ------------------------------------------------------------

bool CustomerIdStored(Database& db, const std::string& customerId) {
  // The statement is kept compiled because the gateway runs this lookup on every request.
  Statement st = db.PrepareCached(kCustomerIdSql);
  st.Bind(1, customerId);
  // This is true only when a row was found and its stored text equals customerId.
  return st.Step() && st.ColumnText(0) == customerId;
}

std::optional<std::int64_t> ZqvCustomerFlag(Database& db, const std::string& customerId) {
  // The text is inline rather than a named constant, so a failure here has no exported text to
  // log.
  Statement st = db.PrepareCached("select is_zqv_customer from customer where customer_id = ?");
  st.Bind(1, customerId);
  if (!st.Step()) return std::nullopt;
  // A null flag counts as 0. A value that ReadInt64 cannot read also gives 0, so '1' gives 1 while
  // 'x' and null both give 0. nullopt means only that there is no row.
  if (st.IsNull(0)) return 0;
  return ReadInt64(st.ColumnText(0)).value_or(0);
}

std::string DispatchInfo(Database& db, const std::string& customerId) {
  Statement st = db.Prepare(kDispatchInfoSql);
  st.Bind(1, customerId);
  // Column 1 is the ifnull'd dispatchinfo, because column 0 is the id. An unknown customer and an
  // empty value both give "".
  return st.Step() ? st.ColumnText(1) : std::string();
}

std::optional<CustomerLoginRow> FirstLoginByRemain(Database& db, const std::string& customerId) {
  // Because nulls sort first, a type with no open range is picked over any type with numbers. With
  // remains null and 50, the null row is returned.
  Statement st = db.PrepareCached(
      "select customer_id, auth_code from customer_waybill_remain where customer_id = ? order by remain limit 1");
  st.Bind(1, customerId);
  if (!st.Step()) return std::nullopt;
  return CustomerLoginRow{st.ColumnText(0), st.ColumnText(1)};
}

void VisitLoginsByRemain(Database& db, const std::function<void(const CustomerLoginRow&)>& visit) {
  // Each row is handed over as it is stepped. An exception from visit or from Step stops the loop
  // with the earlier rows already seen.
  Statement st = db.Prepare(kLoginsByRemainSql);
  while (st.Step()) visit({st.ColumnText(0), st.ColumnText(1)});
}

void VisitRemainByType(Database& db, const std::string& customerId,
                       const std::function<void(const std::string& type, std::optional<std::int64_t> remain)>& visit) {
  Statement st = db.Prepare(kRemainByTypeSql);
  st.Bind(1, customerId);
  while (st.Step()) visit(st.ColumnText(0), st.ColumnText(1).empty() ? std::nullopt : std::optional(st.ColumnInt64(1)));
}

std::vector<CustomerLoginRow> LoginsOfCustomer(Database& db, const std::string& customerId) {
  // The statement selects rows of this id with a non-empty code. It is not cached, unlike the
  // per-request lookups.
  Statement st = db.Prepare(
      "select customer_id, auth_code from customer where customer_id = ? and ifnull(auth_code, '') <> '' "
      "order by id");
  st.Bind(1, customerId);
  std::vector<CustomerLoginRow> logins;
  while (st.Step()) logins.push_back({st.ColumnText(0), st.ColumnText(1)});
  // The result is empty when the customer is unknown or has no code.
  return logins;
}

void VisitCustomersById(
    Database& db, const std::function<void(const std::string& id, const std::string& name, std::int64_t zqv)>& visit) {
  // The statement is cached and sorted by customer id, not row id, unlike VisitCustomerIdsByRow.
  Statement st =
      db.PrepareCached("select customer_id, customer_name, is_zqv_customer from customer order by customer_id");
  while (st.Step()) visit(st.ColumnText(0), st.ColumnText(1), st.ColumnInt64(2));
}

void VisitCustomerIdsByRow(Database& db, const std::function<void(const std::string& id)>& visit) {
  Statement st = db.Prepare(kCustomerIdsByRowSql);
  while (st.Step()) visit(st.ColumnText(0));
}

// The order is by row id, so this is the oldest inserted row.
std::string FirstCustomerId(Database& db) {
  Statement st = db.Prepare("select customer_id from customer order by id limit 1");
  // This gives "" when the table is empty.
  return st.Step() ? st.ColumnText(0) : std::string();
}

void VisitCustomersToCheck(Database& db, const std::function<void(const CustomerToCheck&)>& visit) {
  Statement st = db.Prepare(kCustomersToCheckSql);
  while (st.Step()) visit({st.ColumnInt64(0), st.ColumnText(1), st.ColumnText(2)});
}

void MarkVerifiedByRow(Database& db, std::int64_t rowId, std::int64_t zqv) {
  // The statement updates by row id, so only that one row changes even when several rows share a
  // customer id.
  db.Prepare(kMarkVerifiedByRowSql).Bind(1, zqv).Bind(2, rowId).Run();
}

void MarkUnverifiedByRow(Database& db, std::int64_t rowId) { db.Prepare(kMarkUnverifiedByRowSql).Bind(1, rowId).Run(); }

void StoreDispatchInfo(Database& db, const std::string& customerId, const std::string& info) {
  // info is parameter 1 because its placeholder precedes the id.
  db.Prepare(kStoreDispatchInfoSql).Bind(1, info).Bind(2, customerId).Run();
}

void AppendDispatchFlag(Database& db, const std::string& customerId, const std::string& types) {
  db.Prepare(kAppendDispatchFlagSql).Bind(1, types).Bind(2, customerId).Run();
}

void ClearDispatchFlag(Database& db, const std::string& customerId) {
  // The flag is set to '' rather than null, so a later AppendDispatchFlag starts from an empty
  // string.
  db.Prepare(kClearDispatchFlagSql).Bind(1, customerId).Run();
}

// This removes every row. With InsertCompanionAccount it rebuilds the table as a copy, and a
// caller transaction keeps the delete and the inserts together.
void DeleteAllCustomers(Database& db) { db.Exec("delete from customer"); }

void InsertCompanionAccount(Database& db, std::int64_t rowId, const std::string& login, const std::string& authCode,
                            const std::string& createTime) {
  // login is bound to parameters 2, 3 and 4, which are customer_id, customer_name and memo.
  db.Prepare(kInsertCompanionAccountSql)
      .Bind(1, rowId)
      .Bind(2, login)
      .Bind(3, login)
      .Bind(4, login)
      .Bind(5, authCode)
      .Bind(6, createTime)
      .Run();
}

void VisitStatusRows(Database& db, const std::function<void(const StatusRow&)>& visit) {
  // Kept compiled between the status page's requests: compiling the join
  // over the view of remaining numbers cost more than running it.
  Statement st = db.PrepareCached(kStatusRowsSql);
  // Column 6 is the view's remain, which is null without an open range and is passed on as "". The
  // other columns are read as text.
  while (st.Step())
    visit({st.ColumnText(0), st.ColumnText(1), st.ColumnText(2), st.ColumnText(3), st.ColumnText(4), st.ColumnText(5),
           st.IsNull(6) ? std::string() : st.ColumnText(6), st.ColumnText(7), st.ColumnText(8)});
}

// ---- the control panel ------------------------------------------------------

std::vector<CustomerRow> CustomersById(Database& db) {
  // Every column is read, and the rows are sorted by customer_id for the control panel's list.
  Statement st = db.Prepare(
      "select id, customer_id, customer_name, auth_code, verified, is_zqv_customer, memo, create_time "
      "from customer order by customer_id");
  std::vector<CustomerRow> rows;
  while (st.Step()) {
    CustomerRow r;
    r.rowId = st.ColumnInt64(0);
    r.customer_id = st.ColumnText(1);
    r.customer_name = st.ColumnText(2);
    r.auth_code = st.ColumnText(3);
    // verified and is_zqv_customer are narrowed from int64 to int to fit CustomerRow.
    r.verified = static_cast<int>(st.ColumnInt64(4));
    r.is_zqv_customer = static_cast<int>(st.ColumnInt64(5));
    r.memo = st.ColumnText(6);
    r.create_time = st.ColumnText(7);
    rows.push_back(std::move(r));
  }
  return rows;
}

int CountCustomers(Database& db) {
  Statement st = db.Prepare("select count(*) from customer");
  // count(*) gives one row. The 0 covers a statement that gives none.
  return st.Step() ? static_cast<int>(st.ColumnInt64(0)) : 0;
}

bool CustomerIdKnown(Database& db, const std::string& customerId) {
  Statement st = db.Prepare("select count(*) from customer where customer_id = ?");
  st.Bind(1, customerId);
  return CountsAny(st);
}

// An id held only by row rowId itself does not count, so an update that keeps its id is not
// refused. For example, with id 'X' on row 5 only, rowId 5 gives false and rowId 6 gives true.
bool CustomerIdTakenByOther(Database& db, const std::string& customerId, std::int64_t rowId) {
  Statement st = db.Prepare("select count(*) from customer where customer_id = ? and id <> ?");
  st.Bind(1, customerId).Bind(2, rowId);
  return CountsAny(st);
}

// row.rowId is not bound, so SQLite assigns the new id. LastInsertRowId reads it from the same
// connection right after Run.
std::int64_t InsertCustomer(Database& db, const CustomerRow& row) {
  Statement st = db.Prepare(
      "insert into customer (customer_id, customer_name, auth_code, verified, is_zqv_customer, memo, "
      "create_time) values (?, ?, ?, ?, ?, ?, ?)");
  BindEditedFields(st, row).Bind(7, row.create_time).Run();
  return db.LastInsertRowId();
}

void UpdateCustomer(Database& db, const CustomerRow& row) {
  Statement st = db.Prepare(
      "update customer set customer_id = ?, customer_name = ?, auth_code = ?, verified = ?, "
      "is_zqv_customer = ?, memo = ? where id = ?");
  // Parameter 7 is the row id that selects the row. customer_id itself is among the fields
  // rewritten.
  BindEditedFields(st, row).Bind(7, row.rowId).Run();
}

void DeleteCustomerRow(Database& db, std::int64_t rowId) {
  db.Prepare("delete from customer where id = ?").Bind(1, rowId).Run();
}

void InsertCustomerId(Database& db, const std::string& customerId, const std::string& createTime) {
  // Columns other than the id and time keep their defaults.
  db.Prepare("insert into customer (customer_id, create_time) values (?, ?)")
      .Bind(1, customerId)
      .Bind(2, createTime)
      .Run();
}

void SetCustomerField(Database& db, const std::string& customerId, CustomerField field, const std::string& value) {
  const char* sql = nullptr;
  // Each case uses the same two placeholders, so the one binding line below serves every field.
  // The value is bound as text even for ZqvFlag.
  switch (field) {
    case CustomerField::AuthCode: sql = "update customer set auth_code = ? where customer_id = ?"; break;
    case CustomerField::Name: sql = "update customer set customer_name = ? where customer_id = ?"; break;
    case CustomerField::ZqvFlag: sql = "update customer set is_zqv_customer = ? where customer_id = ?"; break;
    case CustomerField::Memo: sql = "update customer set memo = ? where customer_id = ?"; break;
  }
  db.Prepare(sql).Bind(1, value).Bind(2, customerId).Run();
}

std::vector<CustomerLoginRow> AllLogins(Database& db) {
  // There is no order by, so rows come in the order SQLite returns them.
  Statement st = db.Prepare("select customer_id, auth_code from customer");
  std::vector<CustomerLoginRow> logins;
  while (st.Step()) logins.push_back({st.ColumnText(0), st.ColumnText(1)});
  return logins;
}

// Every row is reset. Only MarkVerifiedById or MarkVerifiedByRow set the mark again.
void MarkAllUnverified(Database& db) { db.Exec("update customer set verified = 0 "); }

void MarkVerifiedById(Database& db, const std::string& customerId, int zqv) {
  // The update works by customer id, so every row sharing that id is changed.
  db.Prepare("update customer set verified = 1, is_zqv_customer = ? where customer_id = ?")
      .Bind(1, zqv)
      .Bind(2, customerId)
      .Run();
}

void MarkUnverifiedById(Database& db, const std::string& customerId) {
  db.Prepare("update customer set verified = 0 where customer_id = ?").Bind(1, customerId).Run();
}

}  // namespace qgx::maindb
