// Customers: the statements on table customer, the contract customers with
// their authorisation codes, verification marks and dispatch rules, and the
// reads of the view customer_waybill_remain (a customer's remaining numbers
// by type).
//
// Every function runs one statement on the connection it is given; the
// caller holds the main database's lock and opens any transaction that
// several of them share. Failures raise SqliteError unchanged; the texts
// below are those a caller names in its log when a statement fails. A
// visit stops at a failure with the rows before it seen.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Sqlite.h"

namespace qgx::maindb {

extern const char kCustomerIdSql[];
extern const char kDispatchInfoSql[];
extern const char kCustomerIdsByRowSql[];
extern const char kCustomersToCheckSql[];
extern const char kMarkVerifiedByRowSql[];
extern const char kMarkUnverifiedByRowSql[];
extern const char kStoreDispatchInfoSql[];
extern const char kAppendDispatchFlagSql[];
extern const char kClearDispatchFlagSql[];
extern const char kInsertCompanionAccountSql[];
extern const char kLoginsByRemainSql[];
extern const char kRemainByTypeSql[];

// A customer's id and authorisation code.
struct CustomerLoginRow {
  std::string customerId;
  std::string authCode;
};

// ---- the gateway ------------------------------------------------------------

// Whether a customer row has exactly this id (kCustomerIdSql).
bool CustomerIdStored(platform::sqlite::Database& db, const std::string& customerId);
// is_zqv_customer of the customer as a number (0 where it holds none);
// nullopt when there is no such customer.
std::optional<std::int64_t> ZqvCustomerFlag(platform::sqlite::Database& db, const std::string& customerId);
// The customer's dispatchinfo, "" when empty or unknown (kDispatchInfoSql).
std::string DispatchInfo(platform::sqlite::Database& db, const std::string& customerId);
// The customer's login of the view with the fewest remaining numbers;
// nullopt for a customer the view does not hold.
std::optional<CustomerLoginRow> FirstLoginByRemain(platform::sqlite::Database& db, const std::string& customerId);
// Every login of the view, those with the fewest remaining numbers first
// (kLoginsByRemainSql).
void VisitLoginsByRemain(platform::sqlite::Database& db, const std::function<void(const CustomerLoginRow&)>& visit);
// The customer's remaining numbers by type letter, nullopt for a type
// without an open range (kRemainByTypeSql).
void VisitRemainByType(platform::sqlite::Database& db, const std::string& customerId,
                       const std::function<void(const std::string& type, std::optional<std::int64_t> remain)>& visit);
// The logins of customer rows with this id and an authorisation code, by row id.
std::vector<CustomerLoginRow> LoginsOfCustomer(platform::sqlite::Database& db, const std::string& customerId);
// Every customer by id: id, name and is_zqv_customer.
void VisitCustomersById(
    platform::sqlite::Database& db,
    const std::function<void(const std::string& id, const std::string& name, std::int64_t zqv)>& visit);
// Every customer id by row id (kCustomerIdsByRowSql).
void VisitCustomerIdsByRow(platform::sqlite::Database& db, const std::function<void(const std::string& id)>& visit);
// The customer id of the lowest row id; "" without customers.
std::string FirstCustomerId(platform::sqlite::Database& db);

// A customer the customer check verifies.
struct CustomerToCheck {
  std::int64_t rowId = 0;
  std::string customerId;
  std::string authCode;
};
// Every customer with an authorisation code, by row id (kCustomersToCheckSql).
void VisitCustomersToCheck(platform::sqlite::Database& db, const std::function<void(const CustomerToCheck&)>& visit);
void MarkVerifiedByRow(platform::sqlite::Database& db, std::int64_t rowId, std::int64_t zqv);
void MarkUnverifiedByRow(platform::sqlite::Database& db, std::int64_t rowId);
void StoreDispatchInfo(platform::sqlite::Database& db, const std::string& customerId, const std::string& info);
// Appends the type letters to the customer's dispatchflag.
void AppendDispatchFlag(platform::sqlite::Database& db, const std::string& customerId, const std::string& types);
void ClearDispatchFlag(platform::sqlite::Database& db, const std::string& customerId);

// The copy of the companion product's accounts.
void DeleteAllCustomers(platform::sqlite::Database& db);
// A verified customer that is no collect-on-delivery customer, its name and
// memo its login (kInsertCompanionAccountSql).
void InsertCompanionAccount(platform::sqlite::Database& db, std::int64_t rowId, const std::string& login,
                            const std::string& authCode, const std::string& createTime);

// One row of the status page: a customer's type with its remaining numbers
// ("" without an open range) and the stored rules of that type.
struct StatusRow {
  std::string customerId, name, verified, zqv, createTime, type, remain, rules, taken;
};
extern const char kStatusRowsSql[];
// Every customer and type the view holds that has both rule rows, by
// customer and type (kStatusRowsSql).
void VisitStatusRows(platform::sqlite::Database& db, const std::function<void(const StatusRow&)>& visit);

// ---- the control panel ------------------------------------------------------

struct CustomerRow {
  std::int64_t rowId = 0;
  std::string customer_id;
  std::string customer_name;
  std::string auth_code;
  int verified = 0;
  int is_zqv_customer = 0;
  std::string memo;
  std::string create_time;
};

// Every customer sorted by customer_id.
std::vector<CustomerRow> CustomersById(platform::sqlite::Database& db);
int CountCustomers(platform::sqlite::Database& db);
// Whether a row with this customer id exists.
bool CustomerIdKnown(platform::sqlite::Database& db, const std::string& customerId);
// Whether a row other than rowId has this customer id.
bool CustomerIdTakenByOther(platform::sqlite::Database& db, const std::string& customerId, std::int64_t rowId);
// Inserts the row (its rowId is not used) and gives the new row id.
std::int64_t InsertCustomer(platform::sqlite::Database& db, const CustomerRow& row);
// Stores every field of the row with rowId.
void UpdateCustomer(platform::sqlite::Database& db, const CustomerRow& row);
void DeleteCustomerRow(platform::sqlite::Database& db, std::int64_t rowId);
// A new customer of a settings package: only its id and creation time.
void InsertCustomerId(platform::sqlite::Database& db, const std::string& customerId, const std::string& createTime);
// The fields a settings package sets one by one.
enum class CustomerField { AuthCode, Name, ZqvFlag, Memo };
void SetCustomerField(platform::sqlite::Database& db, const std::string& customerId, CustomerField field,
                      const std::string& value);
// Every customer's id and authorisation code, in the table's order.
std::vector<CustomerLoginRow> AllLogins(platform::sqlite::Database& db);
void MarkAllUnverified(platform::sqlite::Database& db);
void MarkVerifiedById(platform::sqlite::Database& db, const std::string& customerId, int zqv);
void MarkUnverifiedById(platform::sqlite::Database& db, const std::string& customerId);

}  // namespace qgx::maindb
