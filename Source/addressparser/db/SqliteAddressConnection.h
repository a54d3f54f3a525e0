// SqliteAddressConnection: the SQLite kind of AddressConnection.
//
// Opens an existing address database read-write (never creating one) and
// prepares the 19 statements of AddressStatements once; a statement whose
// text fails to prepare stays empty and yields no rows. Stages run those
// through RunPrepared and their own texts through Query.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "addressparser/db/AddressConnection.h"
#include "addressparser/db/AddressStatements.h"
#include "platform/Sqlite.h"

namespace qgx::addressparser {

class SqliteAddressConnection final : public AddressConnection {
 public:
  // Opens the file at utf8Path (it must exist) and prepares the statements.
  // Raises platform::sqlite::SqliteError when the file cannot be opened, is
  // no database, or lacks the address tables (City, CityArea, Road,
  // AddressNumber).
  static std::unique_ptr<SqliteAddressConnection> Open(const std::string& utf8Path);

  DatabaseKind Kind() const override { return DatabaseKind::SQLite; }
  // A text that fails to prepare gives no rows; a failure while stepping raises.
  QueryRows Query(std::string_view sql, std::span<const SqlParam> params) override;
  void WriteErrorLog(std::u16string_view, std::u16string_view, std::u16string_view) override {}
  // A deferred transaction: one shared lock for all statements of a parse
  // instead of one per statement. It begins with the first statement, so a
  // parse answered wholly from memory touches the file not at all.
  void BeginRead() override;
  void EndRead() override;

  // Runs one of the statements prepared at open: reset, bound, read whole.
  // A statement that failed to prepare gives no rows; a failure while
  // stepping raises.
  QueryRows RunPrepared(StatementId id, std::span<const SqlParam> params = {});
  QueryRows RunPrepared(StatementId id, std::initializer_list<SqlParam> params) {
    return RunPrepared(id, std::span<const SqlParam>(params.begin(), params.size()));
  }
  QueryRows Query(std::string_view sql, std::initializer_list<SqlParam> params) {
    return Query(sql, std::span<const SqlParam>(params.begin(), params.size()));
  }

  bool IsPrepared(StatementId id) const { return statements_[static_cast<int>(id)].handle() != nullptr; }

  // The open database, for reading it whole when it is prepared.
  sqlite3* Handle() const { return db_.handle(); }

  // Finalizes every statement and closes the file.
  void Close();

 private:
  explicit SqliteAddressConnection(platform::sqlite::Database db) : db_(std::move(db)) {}

  // Begins the read transaction BeginRead asked for, if it is not open yet.
  void StartReading();

  platform::sqlite::Database db_;
  std::array<platform::sqlite::Statement, kStatementCount> statements_;
  platform::sqlite::Statement begin_;
  platform::sqlite::Statement commit_;
  bool readWanted_ = false;  // between BeginRead and EndRead
  bool reading_ = false;     // the transaction is open
};

}  // namespace qgx::addressparser
