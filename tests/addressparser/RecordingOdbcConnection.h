// RecordingOdbcConnection: an ODBC-kind connection for tests that records every
// statement a stage sends, with its bound values, and answers it from a
// script, or passes it on to a real connection. A script can also make a
// statement fail, as a driver error would.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "addressparser/db/OdbcConnection.h"
#include "platform/CodePage.h"

namespace qgx::addressparser {

// One statement as the connection received it. Values are written as
// 'text' or as the decimal integer, so that expectations read like SQL.
struct RecordedCall {
  std::string call;  // "Query", "HasRows" or "Execute"
  std::string sql;
  std::vector<std::string> params;

  bool operator==(const RecordedCall&) const = default;
};

inline void PrintTo(const RecordedCall& c, std::ostream* os) {
  *os << c.call << " \"" << c.sql << "\" [";
  for (std::size_t i = 0; i < c.params.size(); ++i) *os << (i ? ", " : "") << c.params[i];
  *os << "]";
}

// Rows for a scripted answer: each row's cells as UTF-8 texts, nullopt for NULL.
inline QueryRows MakeRows(int columns, std::initializer_list<std::vector<std::optional<std::string>>> rows) {
  QueryRows out(columns);
  for (const auto& row : rows) {
    for (const auto& cell : row) {
      if (cell) {
        out.AppendText(platform::Utf8ToUtf16(*cell));
      } else {
        out.AppendNull();
      }
    }
  }
  return out;
}

// What the recording connection answers, and what it saw; shared between
// the test and the connection, which the parser owns.
struct OdbcScript {
  struct Reply {
    std::string sqlPart;
    QueryRows rows;
  };
  // The first reply whose part occurs in a statement gives its rows; a
  // statement without one gets no rows.
  std::vector<Reply> replies;
  // A statement that contains this part raises (empty: none).
  std::string failOn;
  std::vector<RecordedCall> calls;
};

class RecordingOdbcConnection final : public OdbcConnection {
 public:
  // Answers from script, or passes every statement on to inner when given.
  RecordingOdbcConnection(DatabaseKind kind, std::shared_ptr<OdbcScript> script,
                          std::unique_ptr<OdbcConnection> inner = nullptr)
      : OdbcConnection(kind), script_(std::move(script)), inner_(std::move(inner)) {}

  QueryRows Query(std::string_view sql, std::span<const SqlParam> params) override {
    Record("Query", sql, params);
    return inner_ ? inner_->Query(sql, params) : Scripted(sql);
  }
  bool HasRows(std::string_view sql, std::span<const SqlParam> params) override {
    Record("HasRows", sql, params);
    return inner_ ? inner_->HasRows(sql, params) : !Scripted(sql).empty();
  }
  void Execute(std::string_view sql, std::span<const SqlParam> params) override {
    Record("Execute", sql, params);
    if (inner_) inner_->Execute(sql, params);
  }
  bool Close() override { return inner_ ? inner_->Close() : true; }

 private:
  QueryRows Scripted(std::string_view sql) const {
    for (const auto& reply : script_->replies) {
      if (sql.find(reply.sqlPart) != std::string_view::npos) return reply.rows;
    }
    return QueryRows();
  }

  void Record(const char* call, std::string_view sql, std::span<const SqlParam> params) {
    RecordedCall c{call, std::string(sql), {}};
    for (const SqlParam& p : params) {
      if (const auto* text = std::get_if<std::u16string_view>(&p)) {
        c.params.push_back("'" + platform::Utf16ToUtf8(*text) + "'");
      } else {
        c.params.push_back(std::to_string(std::get<std::int64_t>(p)));
      }
    }
    script_->calls.push_back(std::move(c));
    if (!script_->failOn.empty() && sql.find(script_->failOn) != std::string_view::npos) {
      throw std::runtime_error("[driver] statement failed");
    }
  }

  std::shared_ptr<OdbcScript> script_;
  std::unique_ptr<OdbcConnection> inner_;
};

}  // namespace qgx::addressparser
