#include "gateway/jobs/CodeTables.h"

#include <exception>
#include <string>

#include "foundation/backend/BackEndQueries.h"
#include "foundation/log/LogFunc.h"
#include "gateway/base/CommandContext.h"
#include "maindb/SystemConfig.h"
#include "platform/Sqlite.h"

namespace qgx::gateway {
namespace {

using Query = void (*)(const std::string&, const std::string&, const std::string&, std::string&);

struct CodeTable {
  const char* name;  // the system_config code and the word of the log lines
  Query query;
};

constexpr CodeTable kCodeTables[] = {
    {"TempCodeInfo", QueryTempCodeInfo},
    {"SizeCodeInfo", QuerySizeCodeInfo},
    {"DstCodeInfo", QueryDstCodeInfo},
    {"TZoneCodeInfo", QueryTZoneCodeInfo},
};

void StoreSystemConfig(const CommandContext& core, const std::string& code, const std::string& data) {
  const std::string what = std::string("Update_") + code;
  core.WithMainDb([&](platform::sqlite::Database& db) {
    // One transaction: an insert that fails leaves the stored table in place.
    platform::sqlite::Transaction transaction(db);
    maindb::DeleteSystemConfig(db, code);
    LogRec("Delete " + what);
    maindb::InsertSystemConfig(db, code, data);
    transaction.Commit();
    LogRec("Added " + what);
  });
}

void UpdateCodeTable(const CommandContext& core, const BackEndLogin& login, const CodeTable& table) {
  const std::string what = std::string("Update_") + table.name;
  try {
    LogRec("SubJobsThread." + what + "() Begin.");
    std::string reply;
    table.query(login.host, login.customerId, login.authCode, reply);
    if (reply.find("\"STATUS\":\"OK\"") == std::string::npos) return;
    LogRec(what + "==>" + reply);
    StoreSystemConfig(core, table.name, reply);
    // The End record only after a table was stored: a reply without OK and
    // a failure (which has its own record) leave the Begin alone, so that the
    // log tells a stored table from one that was not. A LogScope would write
    // the End on every path, so none stands here.
    LogRec("SubJobsThread." + what + "() End.");
  } catch (const std::exception& e) {
    LogException(e, "SubJobsThread." + what + " Failed.");
  }
}

}  // namespace

void UpdateCodeTables(const CommandContext& core, const BackEndLogin& login,
                      const std::function<bool()>& stopRequested) {
  for (const CodeTable& table : kCodeTables) {
    if (stopRequested()) return;
    UpdateCodeTable(core, login, table);
  }
}

}  // namespace qgx::gateway
