/*
 * Each function prepares its statement and either inserts one row or reads rows newest first. The
 * order is by update_time as stored, so it is chronological only where those values sort as their
 * times do.
 */
#include "maindb/UpdateLog.h"

namespace qgx::maindb {

using platform::sqlite::Database;
using platform::sqlite::Statement;

void InsertUpdateLog(Database& db, const std::string& updateTime, int logType, const std::string& text) {
  db.Prepare("insert into update_log (update_time, log_type, log) values (?, ?, ?)")
      .Bind(1, updateTime)
      .Bind(2, logType)
      .Bind(3, text)
      .Run();
}

std::optional<std::string> LatestUpdateTime(Database& db) {
  Statement st = db.Prepare("select update_time from update_log order by update_time desc");
  // The first row of the descending order is the latest; an empty table gives nullopt.
  if (!st.Step()) return std::nullopt;
  return st.ColumnText(0);
}

void VisitLatestUpdates(Database& db,
                        const std::function<void(const std::string& time, const std::string& text)>& visit) {
  // The compiled statement is kept for reuse, and limit 10 caps the calls to visit.
  Statement st = db.PrepareCached("select update_time, log from update_log order by update_time desc limit 10");
  while (st.Step()) visit(st.ColumnText(0), st.ColumnText(1));
}

}  // namespace qgx::maindb
