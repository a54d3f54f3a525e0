#include "controlpanel/CustomerTable.h"

#include <sqlite3.h>

#include "foundation/Exception.h"
#include "foundation/LogFunc.h"
#include "maindb/TimeText.h"

namespace qgx::controlpanel {

using platform::sqlite::Database;
using platform::sqlite::OpenMode;

namespace {

std::string WithoutBlanks(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
  return out;
}

constexpr const char* kDuplicate = "契約客戶已經存在.";

}  // namespace

TCustomerTable::TCustomerTable(TdmQGX_SETUP& dm) : FDm(dm) {
  try {
    FDm.PrepareMainDatabase();
    FDb = Database::Open(FDm.MainDatabaseFile(), OpenMode::ReadWrite);
    LogRec("開啟契約客戶資料表.");
  } catch (const std::exception& e) {
    LogException(e, "開啟契約客戶資料表失敗.");
    throw;
  }
}

TCustomerTable::~TCustomerTable() {
  FDb.Close();
  LogRec("關閉契約客戶資料表.");
}

std::vector<TCustomerRecord> TCustomerTable::Rows() {
  std::vector<TCustomerRecord> rows;
  auto st = FDb.Prepare(
      "select id, customer_id, customer_name, auth_code, verified, is_zqv_customer, memo, create_time "
      "from customer order by customer_id");
  while (st.Step()) {
    TCustomerRecord r;
    r.rowId = st.ColumnInt64(0);
    r.customer_id = st.ColumnText(1);
    r.customer_name = st.ColumnText(2);
    r.auth_code = st.ColumnText(3);
    r.verified = static_cast<int>(st.ColumnInt64(4));
    r.is_zqv_customer = static_cast<int>(st.ColumnInt64(5));
    r.memo = st.ColumnText(6);
    r.create_time = st.ColumnText(7);
    rows.push_back(std::move(r));
  }
  auto remain = FDb.Prepare(
      "select waybill_type, remain from customer_waybill_remain where customer_id = ? order by waybill_type");
  for (TCustomerRecord& r : rows) {
    if (r.customer_id.empty()) continue;
    for (char type : {'A', 'B', 'C', 'E', 'G'}) r.remain[type] = 0;
    remain.Bind(1, r.customer_id);
    while (remain.Step()) {
      const std::string type = remain.ColumnText(0);
      if (type.size() == 1 && r.remain.count(type[0])) r.remain[type[0]] = remain.ColumnInt64(1);
    }
    remain.Reset();
  }
  return rows;
}

int TCustomerTable::Count() {
  auto st = FDb.Prepare("select count(*) from customer");
  return st.Step() ? static_cast<int>(st.ColumnInt64(0)) : 0;
}

void TCustomerTable::Post(TCustomerRecord& record) {
  TCustomerRecord r = record;
  r.customer_id = WithoutBlanks(r.customer_id);
  r.auth_code = WithoutBlanks(r.auth_code);
  if (r.customer_id.empty()) throw Exception("您必須輸入[契客代號]。");
  const bool isNew = r.rowId == 0;
  if (isNew) {
    r.is_zqv_customer = 0;
    r.verified = 0;
    r.create_time = maindb::TimeText(FDm.Clock().Now());
  }
  if (FDm.Admin_InternetOnline()) {
    try {
      r.is_zqv_customer = FDm.Customer_IsZQVCustomer(r.customer_id, r.auth_code) ? 1 : 0;
      r.verified = 1;
    } catch (const std::exception& e) {
      LogException(e, "連線查詢時發現契客授權碼不正確.");
      throw Exception(std::string("連線查詢時發現契客授權碼不正確.\n\n") + e.what());
    }
  }
  try {
    platform::sqlite::Transaction transaction(FDb);
    auto same = FDb.Prepare("select count(*) from customer where customer_id = ? and id <> ?");
    same.Bind(1, r.customer_id).Bind(2, r.rowId);
    if (same.Step() && same.ColumnInt64(0) > 0) throw Exception(kDuplicate);
    if (isNew) {
      FDb.Prepare(
             "insert into customer (customer_id, customer_name, auth_code, verified, is_zqv_customer, memo, "
             "create_time) values (?, ?, ?, ?, ?, ?, ?)")
          .Bind(1, r.customer_id)
          .Bind(2, r.customer_name)
          .Bind(3, r.auth_code)
          .Bind(4, r.verified)
          .Bind(5, r.is_zqv_customer)
          .Bind(6, r.memo)
          .Bind(7, r.create_time)
          .Run();
      r.rowId = FDb.LastInsertRowId();
    } else {
      FDb.Prepare(
             "update customer set customer_id = ?, customer_name = ?, auth_code = ?, verified = ?, "
             "is_zqv_customer = ?, memo = ? where id = ?")
          .Bind(1, r.customer_id)
          .Bind(2, r.customer_name)
          .Bind(3, r.auth_code)
          .Bind(4, r.verified)
          .Bind(5, r.is_zqv_customer)
          .Bind(6, r.memo)
          .Bind(7, r.rowId)
          .Run();
    }
    transaction.Commit();
  } catch (const platform::sqlite::SqliteError& e) {
    // A unique index on customer_id (where the schema has one) reports the
    // duplicate by its code; the message text differs between versions.
    if ((e.code() & 0xff) == SQLITE_CONSTRAINT) throw Exception(kDuplicate);
    throw;
  }
  LogRec("增加契客資料(" + r.customer_id + ")完成.");
  record = r;
}

void TCustomerTable::Delete(const TCustomerRecord& record) {
  platform::sqlite::Transaction transaction(FDb);
  FDb.Prepare("delete from waybill_range where customer_id = ?").Bind(1, record.customer_id).Run();
  FDb.Prepare("delete from customer where id = ?").Bind(1, record.rowId).Run();
  transaction.Commit();
}

}  // namespace qgx::controlpanel
