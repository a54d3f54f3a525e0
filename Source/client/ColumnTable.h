// ColumnTable: the columns an order file and an export file may hold: each
// column's key (the word stored in API.ini's column lists), its caption on
// the settings pages, the pages that offer it and its export header. One
// table, so the pages, the import and the export cannot disagree.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace qgx::client {

struct TColumnDef {
  std::string_view key;
  std::string_view caption;        // on the settings pages
  bool onImport;
  bool onExport;
  std::string_view exportHeader;   // header caption of the export file; "" when not exported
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
