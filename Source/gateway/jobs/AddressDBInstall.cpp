// The binding lock is held from the check of the new file to the new
// binding, so an address command waits for the swap and then answers from
// one database or the other, never from a binding that is going away. The
// old database stays in .bak until a binding on the new one exists, and
// whenever the current file is not a bound database at the end (a failed
// put-back included): .bak may then be the only good copy, and the next
// swap keeps it and replaces the unbound current file instead.
#include "gateway/jobs/AddressDBInstall.h"

#include <exception>
#include <filesystem>
#include <string>

#include "foundation/base/Exception.h"
#include "foundation/base/FileExt.h"
#include "foundation/log/LogFunc.h"
#include "gateway/base/Kemu5Qel_DLL.h"
#include "gateway/base/ProgramFiles.h"
#include "gateway/jobs/JobContext.h"
#include "platform/ScopeExit.h"
#include "platform/Sqlite.h"

namespace qgx::gateway {
namespace {

using platform::sqlite::Database;
using platform::sqlite::OpenMode;

constexpr std::uint32_t kDeleteTimeoutMs = 3000;

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Integrity check of the new file and its data fix, on the core's address
// connection, which is closed again on every path.
void CheckAndFixNewFile(Database& connection, const std::string& newFile) {
  const platform::ScopeExit close([&] { connection.Close(); });
  // A file SQLite cannot even read as a database fails the check too.
  bool ok = false;
  try {
    connection = Database::Open(newFile, OpenMode::ReadWrite);
    auto check = connection.Prepare("PRAGMA integrity_check");
    ok = check.Step() && check.ColumnText(0) == "ok";
  } catch (const std::exception& e) {
    LogErr(std::string("PRAGMA integrity_check: ") + e.what());
  }
  if (!ok) throw qgx::Exception("Tovu五碼郵號資料檔完整性檢核失敗，資料檔案可能已經損毀。");
  const char* const sql = "delete from city where cityname = ?";
  try {
    auto st = connection.Prepare(sql);
    st.Bind(1, "竹北市");
    st.Step();
  } catch (const std::exception& e) {
    LogException(e, std::string("清除city竹北市資料失敗。") + sql);
  }
}

void FreeBinding(TBindingState& state) {
  try {
    if (state.Kemu5Qel_DLL) {
      LogErr("Kemu5Qel_DLL.Destroy");
      auto old = std::move(state.Kemu5Qel_DLL);  // the reference is emptied first
      old->Destroy();
    }
    if (!state.Kemu5Qel_DLL) LogErr("Kemu5Qel_DLL is null");
  } catch (const std::exception& e) {
    LogException(e, "Free GenKemu5 module fail.");
  }
}

// Current goes to Bak, then New to Current; the renames never replace a
// file. Where Bak holds the last good database (the current file was not
// bound), Bak stays and the current file goes instead. Answers whether New
// is now Current.
bool SwapFiles(const AddressDBRename& rename, const std::string& current, const std::string& newFile,
               const std::string& bak, bool bakIsTheGoodOne) {
  if (bakIsTheGoodOne) {
    LogErr("Keep File " + Quoted(bak) + ": the current address database " + Quoted(current) + " is not bound.");
    DeleteFileRetry(current, false, kDeleteTimeoutMs);
  } else {
    DeleteFileRetry(bak, false, kDeleteTimeoutMs);
    (void)rename(current, bak);
  }
  if (Exists(current)) {
    LogErr((bakIsTheGoodOne ? "Delete File " + Quoted(current) : "Rename File " + Quoted(bak)) + " fail.");
    return false;
  }
  (void)rename(newFile, current);
  if (Exists(current)) {
    LogRec("Update File " + Quoted(current) + " success.");
    return true;
  }
  LogErr("Update File " + Quoted(current) + " fail, " + "Restore from file " + Quoted(bak) + ".");
  (void)rename(bak, current);
  return false;
}

// Puts the old database back after the new one could not be bound: the new
// file goes back to .new (deleted afterwards) and .bak becomes the current
// file again. Answers whether the old file is in place.
bool RestoreOldFile(const AddressDBRename& rename, const std::string& current, const std::string& newFile,
                    const std::string& bak) {
  LogErr("Restore File " + Quoted(current) + " from file " + Quoted(bak) + ".");
  (void)rename(current, newFile);
  if (Exists(current)) return false;
  (void)rename(bak, current);
  return Exists(current);
}

// Answers the new binding's database version; logs it after what, as
// "Update AddressDB Success" for the new database.
std::string CreateBinding(TBindingState& state, const std::string& current,
                          const std::string& what = "Update AddressDB Success") {
  LogRec("Load Create GenKemu5 => " + program_files::AddressDb());
  try {
    state.Kemu5Qel_DLL = MakeBinding(current, state.clock);
  } catch (const std::exception& e) {
    throw qgx::Exception("Create GenKemu5 module fail. " + ExceptionClassName(e) + ":" + e.what());
  }
  LogRec("dll create");
  const std::string version = state.Kemu5Qel_DLL->DBVersion();
  LogRec(what + " (Current=" + version + ").");
  return version;
}

}  // namespace

void InstallNewAddressDB(const JobCoreContext& core, const AddressDBRename& rename) {
  const std::string newFile = program_files::AddressDbNew();
  const std::string bak = program_files::AddressDbBak();
  const std::string current = program_files::AddressDb();
  const auto isBound = [&] { return core.WithBinding([](TBindingState& state) { return !!state.Kemu5Qel_DLL; }); };
  const auto deleteLeftovers = [&](bool bound) {
    DeleteFileRetry(newFile, false, kDeleteTimeoutMs);
    if (bound) {
      DeleteFileRetry(bak, false, kDeleteTimeoutMs);
    } else if (Exists(bak)) {
      LogErr("Keep File " + Quoted(bak) + ": the current address database " + Quoted(current) + " is not bound.");
    }
  };

  if (!Exists(newFile)) {
    LogErr("New AddressDB File " + Quoted(newFile) + " not found.");
    deleteLeftovers(isBound());
    return;
  }

  bool swapped = false;
  std::string version;
  try {
    // Between two address requests, so that each is answered whole by the
    // old database or whole by the new one.
    core.WithBindingBetweenRequests([&](TBindingState& state) {
      CheckAndFixNewFile(state.conAddressSqlite, newFile);
      // Without a binding on the current file, .bak is the good database
      // an earlier swap kept: it stays until the new file is bound.
      const bool bakIsTheGoodOne = !state.Kemu5Qel_DLL && Exists(bak);
      FreeBinding(state);
      std::exception_ptr swapFailure;
      try {
        swapped = SwapFiles(rename, current, newFile, bak, bakIsTheGoodOne);
      } catch (...) {
        swapFailure = std::current_exception();
      }
      try {
        version = CreateBinding(state, current);  // whatever the swap did
      } catch (const std::exception& e) {
        // A file that passes the check may still lack what the parser needs:
        // then the old database, kept in .bak until now, comes back.
        if (!swapped) throw;
        LogErr(e.what());
        swapped = false;
        if (!RestoreOldFile(rename, current, newFile, bak)) {
          LogErr("Restore File " + Quoted(current) + " from file " + Quoted(bak) + " fail.");
          throw;
        }
        version = CreateBinding(state, current, "Restore old AddressDB Success");
      }
      if (swapFailure) std::rethrow_exception(swapFailure);
    });
  } catch (...) {
    deleteLeftovers(isBound());
    throw;
  }
  deleteLeftovers(isBound());

  if (swapped)
    core.AddUpdateLog(1, "更新Tovu五碼郵號地址庫(" + version + ")");
  else
    core.AddUpdateLog(2, "更新Tovu五碼郵號地址庫失敗.");
  core.CheckAddressDBIntegrity();
}

}  // namespace qgx::gateway
