// CustomerTable: the contract customers of the main database as the
// customer page edits them — the rows with their remaining numbers, and the
// rules of a post (blanks removed, defaults of a new row, the check against
// the back end while on line, duplicates refused).
//
// Opening it prepares the main database of the current mode; main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "controlpanel/QGX_SETUP_Data.h"
#include "maindb/Customers.h"
#include "platform/Sqlite.h"

namespace qgx::controlpanel {

// A stored row (rowId 0 for a new record) with its remaining numbers.
struct TCustomerRecord : maindb::CustomerRow {
  // waybill_id_remain_a .. _g by type letter (A, B, C, E, G).
  std::map<char, std::int64_t> remain;
};

class TCustomerTable {
 public:
  // Customer_TableOpen; raises with the log entry "開啟契約客戶資料表失敗.".
  explicit TCustomerTable(TdmQGX_SETUP& dm);
  // Customer_TableClose.
  ~TCustomerTable();
  TCustomerTable(const TCustomerTable&) = delete;
  TCustomerTable& operator=(const TCustomerTable&) = delete;

  // Every customer sorted by customer_id, with the remaining numbers.
  std::vector<TCustomerRecord> Rows();
  int Count();
  // Stores record (inserts it when rowId is 0) after the rules of a post;
  // record gets the stored values. Raises the page's message on refusal
  // (an id that is empty once its blanks are gone is refused).
  void Post(TCustomerRecord& record);
  // Removes the customer and its number ranges.
  void Delete(const TCustomerRecord& record);

 private:
  TdmQGX_SETUP& FDm;
  platform::sqlite::Database FDb;
};

}  // namespace qgx::controlpanel
