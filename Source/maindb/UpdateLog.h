// UpdateLog: the statements on table update_log, the record of the
// gateway's updates (update_time, log_type, log).
//
// Each function runs one statement on the connection it is given; the
// caller holds the main database's lock. Failures raise SqliteError
// unchanged.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/Sqlite.h"

namespace qgx::maindb {

void InsertUpdateLog(platform::sqlite::Database& db, const std::string& updateTime, int logType,
                     const std::string& text);
// The update_time of the latest entry; nullopt when there is none.
std::optional<std::string> LatestUpdateTime(platform::sqlite::Database& db);
// The ten latest entries, newest first: update_time and log.
void VisitLatestUpdates(platform::sqlite::Database& db,
                        const std::function<void(const std::string& time, const std::string& text)>& visit);

}  // namespace qgx::maindb
