// CompanionDb: the companion desktop product's database
// Data/development.sqlite3 as the qbQGX jobs use it. The gateway never
// creates the file or its tables; it opens the file for one step at a time,
// under FquobaDevDB_Lock, and closes it again, so that the product keeps
// its database to itself between the steps.
#pragma once

#include <functional>
#include <string>

#include "platform/Sqlite.h"

namespace qgx::gateway {

class JobCoreContext;

// Runs fn on the companion database, opened read-write for the call with
// FquobaDevDB_Lock held and closed after it on every path. When the file
// does not exist, logs "Quoba Develop Sqlite File "<path>" not found."
// (LogErr) and answers false without calling fn. Failures of the opening
// and of fn pass on. The lock is re-entrant, but a step must not run
// another step inside fn: the inner one would close the outer's connection.
bool WithCompanionDb(const JobCoreContext& core, const std::function<void(platform::sqlite::Database&)>& fn);

}  // namespace qgx::gateway
