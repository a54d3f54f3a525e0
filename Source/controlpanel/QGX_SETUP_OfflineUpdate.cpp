// The data module's offline updates: the courier's number-range files and
// a newer address database from a package; and the trigger that tells the
// running service about a new address database.
#include <filesystem>
#include <fstream>
#include <map>

#include "controlpanel/DatabaseChecks.h"
#include "controlpanel/Package.h"
#include "controlpanel/QGX_SETUP_Data.h"
#include "foundation/base/Exception.h"
#include "foundation/base/FileExt.h"
#include "foundation/log/LogFunc.h"
#include "maindb/Customers.h"
#include "maindb/SchemaUpgrade.h"
#include "maindb/WaybillRanges.h"
#include "platform/HttpClient.h"
#include "platform/IniFile.h"
#include "platform/Text.h"

namespace qgx::controlpanel {

namespace fs = std::filesystem;
using platform::sqlite::Database;
using platform::sqlite::OpenMode;

namespace {

// Digits only, else 0 (a range with 0 is skipped).
std::int64_t Serial(const std::string& text) {
  // Returns 0 for empty text or text with any non-digit, so a malformed field makes its range
  // skipped later; for example "000123456" gives 123456 and "12A456789" gives 0.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoll(text);
}

// One courier line's range: the start and end serials and the kind, which is the line's single
// last digit.
struct TEdRange {
  std::int64_t start = 0, end = 0, kind = 0;
};

// An empty version is never newer, so a package or copy that names no version is refused; both
// sides are reduced to their digits before they are compared.
bool IsNewerVersion(const std::string& version, const std::string& than) {
  return !version.empty() && maindb::CompareVersionNumbers(maindb::DigitsOnly(version), maindb::DigitsOnly(than)) > 0;
}

constexpr const char* kAlreadyNewest = "目前的Tovu五碼郵號資料檔已經是最新的版本，取消更新作業。";

}  // namespace

// The customer id is the file name up to its first underscore, so "C123_ed.txt" gives "C123". A
// name without an underscore gives an empty id, which is refused like an unknown customer.
void TdmQGX_SETUP::OfflineUpdate_ImportED(const std::string& FileName) {
  const std::string base = ExtractFileNameNoExt(FileName);
  const auto bar = base.find('_');
  const std::string id = bar == std::string::npos ? std::string() : base.substr(0, bar);
  try {
    LogRec("手動匯入契約客戶(" + id + ")的託運單號...");
    Database db = Database::Open(MainDatabaseFile(), OpenMode::ReadWrite);
    if (id.empty() || !maindb::CustomerIdKnown(db, id)) throw Exception("契約客戶不存在，請確認檔案是否正確。");
    // Keyed by the line's type letter, so a later line of the same type replaces an earlier one
    // and only the last A, B or G line counts.
    std::map<char, TEdRange> ranges;
    std::ifstream in(FileName, std::ios::binary);
    std::string line;
    for (bool first = true; std::getline(in, line); first = false) {
      // A file saved as UTF-8 by a text editor may begin with a byte-order mark.
      if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      // An empty line gets a blank type and is passed over.
      const char type = line.empty() ? ' ' : line[0];
      if (type != 'A' && type != 'B' && type != 'G') continue;
      // Two layouts are read and any other length is ignored. At 22 characters the line holds the
      // type, a 9-digit start, a separator, a 9-digit end, a separator and the kind digit
      // (1+9+1+9+1+1). At 26 characters both numbers have 11 digits.
      if (line.size() == 22)
        ranges[type] = {Serial(line.substr(1, 9)), Serial(line.substr(11, 9)), Serial(line.substr(21, 1))};
      else if (line.size() == 26)
        ranges[type] = {Serial(line.substr(1, 11)), Serial(line.substr(13, 11)), Serial(line.substr(25, 1))};
    }
    // A range that does not rise, or that holds a 0 from a bad field, is skipped quietly. A range
    // that overlaps one of its type and kind is also passed over instead of raising, so importing
    // the same file twice adds nothing.
    for (const char type : {'A', 'B', 'G'}) {
      const auto it = ranges.find(type);
      if (it == ranges.end()) continue;
      const TEdRange r = it->second;
      if (!(r.start < r.end) || r.start == 0 || r.end == 0) continue;
      const std::string typeText(1, type);
      if (maindb::OverlapsRangeOfType(db, id, typeText, r.kind, r.start, r.end)) continue;
      maindb::InsertRange(db, id, typeText, r.start, r.end, r.kind);
      LogRec("離線匯入 " + id + " 的託運單號碼 " + typeText + "=" + std::to_string(r.start) + "~" +
             std::to_string(r.end) + ".");
    }
    LogRec("手動匯入契約客戶(" + id + ")的託運單號完成.");
  } catch (const std::exception& e) {
    LogException(e, "手動匯入契約客戶(" + id + ")的託運單號失敗.");
    throw;
  }
}

// Keeps the result in FSys_AddressDB_Version. When the file is missing or names no version, the
// field holds a message text instead of a version, and IsNewerVersion later compares against that
// text.
std::string TdmQGX_SETUP::Sys_AddressDB_Version() {
  if (!fs::exists(AddressDatabaseFile())) {
    FSys_AddressDB_Version = "[address.sqlite] 檔案不存在";
    return FSys_AddressDB_Version;
  }
  try {
    conAddressSqlite = Database::Open(AddressDatabaseFile(), OpenMode::ReadOnly);
    std::string version = ReadAddressDBVersion(conAddressSqlite);
    conAddressSqlite.Close();
    FSys_AddressDB_Version = version.empty() ? "資料庫格式不正確，沒有定義版本編號" : version;
  } catch (const std::exception& e) {
    conAddressSqlite.Close();
    LogException(e, "讀取 address.sqlite 資料庫失敗");
    throw Exception(std::string("讀取 address.sqlite 資料庫失敗. ") + e.what());
  }
  return FSys_AddressDB_Version;
}

// Only reaches a running service, on the port from the settings (8800 by default). A failure is
// only logged, so the caller goes on.
void TdmQGX_SETUP::SendInternalCommand(const std::string& ACommand) {
  try {
    if (!Sys_Active()) return;
    platform::HttpClient client(
        {.connectTimeout = std::chrono::milliseconds(5000), .readTimeout = std::chrono::milliseconds(10000)});
    client.Get("http://127.0.0.1:" + std::to_string(FConfigXI.ReadInteger("Admin", "QGXPort", 8800)) + "/internal/" +
               ACommand);
  } catch (const std::exception& e) {
    LogException(e, "服務器內部通訊失敗.");
  }
}

// The version in package.inf is checked before anything is copied. The copy's own recorded version
// is then checked again, since the file need not match what the inf claims. The copy is written
// beside the target as ".new".
void TdmQGX_SETUP::OfflineUpdate_UpdateAddressDB(const std::string& FileName) {
  try {
    LogRec("手動匯入Tovu五碼郵號資料檔執行中...");
    auto folder = OpenPackage(FileName, "qgx", "address_sqlite_update");
    const platform::IniFile inf(folder->Path() + "package.inf");
    if (!inf.ValueExists("address.sqlite", "version")) throw Exception("封裝檔不完整，沒有有效的更新項目。");
    const std::string version = platform::Trim(inf.ReadString("address.sqlite", "version", ""));
    if (!IsNewerVersion(version, FSys_AddressDB_Version)) throw Exception(kAlreadyNewest);
    if (!fs::is_regular_file(folder->Path() + "address.sqlite")) throw Exception("封裝檔不完整，沒有有效的更新項目。");
    const std::string copy = AddressDatabaseFile() + ".new";
    CopyFileRetry(folder->Path() + "address.sqlite", copy, false, 3000);
    if (!fs::exists(copy)) throw Exception("複製檔案失敗. (" + copy + ")");
    std::string found;
    try {
      conSqliteTest = Database::Open(copy, OpenMode::ReadWrite);
      if (!IntegrityOk(conSqliteTest)) throw Exception("資料檔完整性檢核失敗，資料檔案可能已經損毀.");
      found = ReadAddressDBVersion(conSqliteTest);
    } catch (const std::exception& e) {
      conSqliteTest.Close();
      DeleteFileRetry(copy, false, 3000);
      LogException(e, "讀取 " + copy + " 資料庫失敗.");
      throw Exception("讀取 " + copy + " 資料庫失敗. " + e.what());
    }
    if (!IsNewerVersion(found, FSys_AddressDB_Version)) {
      conSqliteTest.Close();
      DeleteFileRetry(copy, false, 3000);
      throw Exception(kAlreadyNewest);
    }
    // A running service gets the ".new" copy left in place and the cached version updated at once.
    // Otherwise the panel applies the service's data fix itself and swaps the file in.
    if (Sys_Active()) {
      conSqliteTest.Close();
      FSys_AddressDB_Version = found;
      SendInternalCommand("update_local_address_db");  // the service swaps the copy in itself
    } else {
      // The same data fix the service makes when it swaps a new database in.
      try {
        conSqliteTest.Prepare("delete from city where cityname = ?").Bind(1, "竹北市").Run();
      } catch (const std::exception& e) {
        LogException(e, "清除city竹北市資料失敗。");
      }
      conSqliteTest.Close();
      conAddressSqlite.Close();
      // Both connections are closed first. The rename stays in one folder, so the old file is
      // replaced in a single step, then checked and its version read again.
      fs::rename(copy, AddressDatabaseFile());  // one step: never a moment without a database
      CheckAddressDatabase();
      Sys_AddressDB_Version();
    }
    LogRec("手動匯入Tovu五碼郵號資料檔(Version:" + found + ").");
    LogRec("手動匯入Tovu五碼郵號資料檔完成.");
  } catch (const std::exception& e) {
    LogException(e, "手動匯入Tovu五碼郵號資料檔失敗.");
    throw;
  }
}

}  // namespace qgx::controlpanel
