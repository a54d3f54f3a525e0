// ColumnTable: the columns an order file and an export file may hold: each
// column's key (the word stored in API.ini's column lists), its caption on
// the settings pages, the pages that offer it, its export header, the
// waybill field it stands for and how the import reads its cell. One table,
// so the pages, the import and the export cannot disagree.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "foundation/waybill/WayBillPage.h"

namespace qgx::client {

// How the import puts a cell into the column's field. A cleaned cell is the
// cell without its double quotes, trimmed.
enum class TCellRule {
  AsIs,             // the cell unchanged
  Cleaned,          // the cleaned cell
  Upper,            // the cleaned cell in upper case
  Integer,          // the cleaned cell read and written back in decimal ("04" gives "4"); empty stays empty
  Date,             // when the cleaned cell is set: it read as a date, written yyyy-MM-dd
  Price,            // the cleaned cell, "0" when empty
  SenderAddress,    // as it is; then the sender's codes by the settings or the gateway
  ReceiverAddress,  // as it is; then the receiver's codes from the gateway
  CustomerID,       // as it is, and the customer of the following numbers too
};

struct TColumnDef {
  std::string_view key;
  std::string_view caption;  // on the settings pages
  bool onImport;
  bool onExport;
  std::string_view exportHeader;  // header caption of the export file; "" when not exported
  // The waybill field of the column; null for a column that only skips a cell.
  const std::string& (TWayBillPage::*field)() const;
  void (TWayBillPage::*setField)(const std::string&);
  TCellRule rule;
};

// Every column in the pages' order. The key Fragile is captioned 精密 and
// the key Precision 易碎, everywhere.
std::span<const TColumnDef> Columns();

// The key that stands for a skipped import column (captioned 空格); it may
// occur several times in an import list.
inline constexpr std::string_view kSpecKey = "Spec";
inline constexpr std::string_view kSpecCaption = "空格";

// The column of that key (exact comparison), or nullptr.
const TColumnDef* ColumnOfKey(std::string_view key);
// The key of a page's caption, or "" when no column of that page has it.
std::string KeyOfCaption(std::string_view caption, bool exportPage);

}  // namespace qgx::client
