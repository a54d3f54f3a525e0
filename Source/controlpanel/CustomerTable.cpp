/*
 * Handles the contract-customer rows of the main database for the customer page. Rows joins each
 * customer with its remaining counts per type letter. Post cleans and checks a record and then
 * stores it in one transaction. Delete removes a customer together with its ranges.
 */
#include "controlpanel/CustomerTable.h"

#include <sqlite3.h>

#include "foundation/base/DateTime.h"
#include "foundation/base/Exception.h"
#include "foundation/log/LogFunc.h"
#include "maindb/Customers.h"
#include "maindb/WaybillRanges.h"

namespace qgx::controlpanel {

using platform::sqlite::Database;
using platform::sqlite::OpenMode;

namespace {

// Drops spaces, tabs, CR and LF anywhere in the text; for example " AB 12\n" becomes "AB12".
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
    // Rethrown after logging, so no table object exists without an open database.
    throw;
  }
}

TCustomerTable::~TCustomerTable() {
  FDb.Close();
  LogRec("關閉契約客戶資料表.");
}

std::vector<TCustomerRecord> TCustomerTable::Rows() {
  std::vector<TCustomerRecord> rows;
  for (maindb::CustomerRow& row : maindb::CustomersById(FDb)) rows.push_back({std::move(row), {}});
  for (TCustomerRecord& r : rows) {
    // A customer with an empty id gets no remain entries at all.
    if (r.customer_id.empty()) continue;
    // Preset to zero so that each of the five letters is present even when the database returns no
    // row for it.
    for (char type : {'A', 'B', 'C', 'E', 'G'}) r.remain[type] = 0;
    maindb::VisitRemainByType(FDb, r.customer_id, [&r](const std::string& type, std::optional<std::int64_t> remain) {
      // Other or multi-letter types are ignored, and a null remain counts as zero.
      if (type.size() == 1 && r.remain.count(type[0])) r.remain[type[0]] = remain.value_or(0);
    });
  }
  return rows;
}

int TCustomerTable::Count() { return maindb::CountCustomers(FDb); }

void TCustomerTable::Post(TCustomerRecord& record) {
  // Works on a copy, so record is left unchanged whenever a rule or the database refuses the post.
  TCustomerRecord r = record;
  r.customer_id = WithoutBlanks(r.customer_id);
  r.auth_code = WithoutBlanks(r.auth_code);
  if (r.customer_id.empty()) throw Exception("您必須輸入[契客代號]。");
  const bool isNew = r.rowId == 0;
  if (isNew) {
    r.is_zqv_customer = 0;
    r.verified = 0;
    r.create_time = DateTimeText(FDm.Clock().Now());
  }
  if (FDm.Admin_InternetOnline()) {
    try {
      // While on line, the back end decides is_zqv_customer and the row is marked verified; any
      // failure of that query refuses the post.
      r.is_zqv_customer = FDm.Customer_IsZQVCustomer(r.customer_id, r.auth_code) ? 1 : 0;
      r.verified = 1;
    } catch (const std::exception& e) {
      LogException(e, "連線查詢時發現契客授權碼不正確.");
      throw Exception(std::string("連線查詢時發現契客授權碼不正確.\n\n") + e.what());
    }
  }
  try {
    platform::sqlite::Transaction transaction(FDb);
    // The duplicate check and the write share one transaction, and rowId keeps the row being
    // edited out of the check.
    if (maindb::CustomerIdTakenByOther(FDb, r.customer_id, r.rowId)) throw Exception(kDuplicate);
    if (isNew)
      r.rowId = maindb::InsertCustomer(FDb, r);
    else
      maindb::UpdateCustomer(FDb, r);
    transaction.Commit();
  } catch (const platform::sqlite::SqliteError& e) {
    // A unique index on customer_id (where the schema has one) reports the
    // duplicate by its code; the message text differs between versions.
    if ((e.code() & 0xff) == SQLITE_CONSTRAINT) throw Exception(kDuplicate);
    // For an extended code such as SQLITE_CONSTRAINT_UNIQUE (2067), the low byte is 19, which is
    // SQLITE_CONSTRAINT. Any other SQLite error is rethrown unchanged.
    throw;
  }
  LogRec("增加契客資料(" + r.customer_id + ")完成.");
  record = r;
}

void TCustomerTable::Delete(const TCustomerRecord& record) {
  // Ranges and row are removed in one transaction, ranges first, by customer_id and rowId.
  platform::sqlite::Transaction transaction(FDb);
  maindb::DeleteCustomerRanges(FDb, record.customer_id);
  maindb::DeleteCustomerRow(FDb, record.rowId);
  transaction.Commit();
}

}  // namespace qgx::controlpanel
