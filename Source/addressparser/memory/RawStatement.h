// RawStatement: the few helpers the database readers of the index share
// (TableSnapshot, ScanOrder), which work on the raw SQLite handle the
// parser's connection holds: a statement that finalizes itself, prepared or
// null. SQL words compare in ASCII upper case (platform/Text's UpperCase).
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>

namespace qgx::addressparser {

struct StatementCloser {
  void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementCloser>;

// The statement, or null when sql does not prepare.
inline StatementHandle PrepareOrNull(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return nullptr;
  }
  return StatementHandle(st);
}

}  // namespace qgx::addressparser
