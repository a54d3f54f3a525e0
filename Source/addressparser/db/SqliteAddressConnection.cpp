#include "addressparser/db/SqliteAddressConnection.h"

#include <sqlite3.h>

namespace qgx::addressparser {
namespace {

namespace sq = platform::sqlite;

void BindAll(sq::Statement& st, std::span<const SqlParam> params) {
  int index = 1;
  for (const SqlParam& p : params) {
    if (const auto* text = std::get_if<std::u16string_view>(&p)) {
      st.Bind(index, *text);
    } else {
      st.Bind(index, std::get<std::int64_t>(p));
    }
    ++index;
  }
}

QueryRows ReadAll(sq::Statement& st) {
  QueryRows rows(st.ColumnCount());
  while (st.Step()) {
    for (int c = 0; c < rows.columns(); ++c) {
      if (st.IsNull(c)) {
        rows.AppendNull();
      } else {
        rows.AppendText(st.ColumnText16(c));
      }
    }
  }
  return rows;
}

}  // namespace

std::unique_ptr<SqliteAddressConnection> SqliteAddressConnection::Open(const std::string& utf8Path) {
  std::unique_ptr<SqliteAddressConnection> connection(
      new SqliteAddressConnection(sq::Database::Open(utf8Path, sq::OpenMode::ReadWrite)));
  // An empty file opens as an empty database and a damaged one may open too:
  // without its address tables the file is no address database, and a
  // prepare on it must fail rather than answer every address with nothing.
  // (A file that is no database at all fails this first statement.)
  {
    sq::Statement tables = connection->db_.Prepare(
        "select count(*) from sqlite_master where type = 'table' and name in ('City', 'CityArea', 'Road', "
        "'AddressNumber')");
    if (!tables.Step() || tables.ColumnInt64(0) != 4) {
      throw sq::SqliteError(SQLITE_NOTADB, "The file holds no address tables: " + utf8Path);
    }
  }
  for (int i = 0; i < kStatementCount; ++i) {
    try {
      connection->statements_[i] = connection->db_.Prepare(kStatementTexts[i]);
    } catch (const sq::SqliteError&) {
      // Left empty on purpose: a database without the table answers nothing.
    }
  }
  connection->begin_ = connection->db_.Prepare("BEGIN DEFERRED");
  connection->commit_ = connection->db_.Prepare("COMMIT");
  return connection;
}

QueryRows SqliteAddressConnection::RunPrepared(StatementId id, std::span<const SqlParam> params) {
  sq::Statement& st = statements_[static_cast<int>(id)];
  if (st.handle() == nullptr) return QueryRows();
  StartReading();
  st.Reset();
  st.ClearBindings();
  BindAll(st, params);
  QueryRows rows = ReadAll(st);
  st.Reset();
  return rows;
}

QueryRows SqliteAddressConnection::Query(std::string_view sql, std::span<const SqlParam> params) {
  StartReading();
  sq::Statement st;
  try {
    st = db_.Prepare(sql);
  } catch (const sq::SqliteError&) {
    return QueryRows();  // a statement that cannot be prepared counts as one without rows
  }
  BindAll(st, params);
  return ReadAll(st);
}

void SqliteAddressConnection::BeginRead() { readWanted_ = true; }

void SqliteAddressConnection::StartReading() {
  if (!readWanted_ || reading_) return;
  try {
    begin_.Run();
    reading_ = true;
  } catch (const std::exception&) {
    // Without the transaction every statement takes its own lock.
  }
}

void SqliteAddressConnection::EndRead() {
  readWanted_ = false;
  if (!reading_) return;
  reading_ = false;
  try {
    commit_.Run();
  } catch (const std::exception&) {
    try {
      db_.Exec("ROLLBACK");
    } catch (const std::exception&) {
      // Nothing is left open: SQLite ended the transaction itself.
    }
  }
}

void SqliteAddressConnection::Close() {
  EndRead();
  begin_ = sq::Statement();
  commit_ = sq::Statement();
  for (auto& st : statements_) st = sq::Statement();
  db_.Close();
}

}  // namespace qgx::addressparser
