// CodeTables: the back end's four code tables (TempCodeInfo, SizeCodeInfo,
// DstCodeInfo, TZoneCodeInfo) kept in the main database's system_config,
// one row per table, for the commands that answer them. Runs on the job
// thread (UpdateSystemConfig).
#pragma once

#include <functional>

#include "gateway/jobs/BackEndLogin.h"

namespace qgx::gateway {

class CommandContext;

// The body of UpdateSystemConfig: fetches the four tables in their order
// under login. A reply that contains "STATUS":"OK" replaces the table's
// system_config row (code = table name, data = the reply as received); any
// other reply leaves the stored row. Each table catches and logs its own
// failure, so one failing table does not stop the others; nothing raises.
// Once stopRequested answers true no further table is fetched.
void UpdateCodeTables(const CommandContext& core, const BackEndLogin& login,
                      const std::function<bool()>& stopRequested);

}  // namespace qgx::gateway
