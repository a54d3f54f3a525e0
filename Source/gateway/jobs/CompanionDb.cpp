#include "gateway/jobs/CompanionDb.h"

#include <chrono>
#include <filesystem>

#include "foundation/base/FileExt.h"
#include "foundation/log/LogFunc.h"
#include "gateway/base/ProgramFiles.h"
#include "gateway/jobs/JobContext.h"
#include "platform/ScopeExit.h"

namespace qgx::gateway {
namespace {

using platform::sqlite::Database;
using platform::sqlite::OpenMode;

// The companion product may hold its database at the moment; wait that long for it.
constexpr std::chrono::milliseconds kBusyTimeout{5000};

}  // namespace

bool WithCompanionDb(const JobCoreContext& core, const std::function<void(Database&)>& fn) {
  const std::string path = program_files::CompanionDb();
  if (!std::filesystem::exists(path)) {
    LogErr("Quoba Develop Sqlite File \"" + path + "\" not found.");
    return false;
  }
  core.WithDevDb([&](Database& db) {
    // Never created here: the file and its tables belong to the companion product.
    db = Database::Open(path, OpenMode::ReadWrite, kBusyTimeout);
    const platform::ScopeExit close([&db] { db.Close(); });
    fn(db);
  });
  return true;
}

}  // namespace qgx::gateway
