// The data module's maintenance of the Data folder: backup and restore of
// the whole folder, and the import of a settings package.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>

#include "controlpanel/Package.h"
#include "controlpanel/QGX_SETUP_Data.h"
#include "controlpanel/RestoreJournal.h"
#include "foundation/base/DateTime.h"
#include "foundation/base/Exception.h"
#include "foundation/base/FileExt.h"
#include "foundation/crypto/MD5.h"
#include "foundation/log/LogFunc.h"
#include "foundation/settings/QGX_Common.h"
#include "maindb/Customers.h"
#include "maindb/WaybillRanges.h"
#include "platform/NamedMutex.h"
#include "platform/Text.h"
#include "platform/ZipArchive.h"

namespace qgx::controlpanel {

namespace fs = std::filesystem;
using platform::sqlite::Database;
using platform::sqlite::OpenMode;

namespace {

// Replaces target with a copy of source (CopyFileRetry keeps the mode, and
// the temporary archive is the owner's alone: a backup holds the settings and
// the customers' codes).
bool CopyPrivate(const std::string& source, const std::string& target) {
  DeleteFileRetry(target, false, 3000);
  return CopyFileRetry(source, target, false, 3000);
}

// The files of Data/ a backup holds, relative to it: everything but the lock
// files of the programs' named mutexes (Data/.locks/), which belong to the
// running installation, and what a restore keeps aside.
std::vector<std::string> BackupFiles(const std::string& dataDir) {
  std::vector<std::string> files;
  ListFiles(dataDir, files, "*.*", true, loRelativeDir | loName | loExt);
  std::erase_if(files, [](const std::string& name) {
    return name.rfind(".locks/", 0) == 0 || name.rfind(kRestoreUndoFolder, 0) == 0;
  });
  return files;
}

void LoadPackageDocument(TXmlIni& doc, const std::string& file) {
  doc.SetPassword(SettingsPassword());
  doc.SetRaiseException(true);
  doc.LoadFromFile(file);
}

// The settings key file a backup of a folder with its own key carries: it is
// read, to open the backup's settings, and never restored.
constexpr const char* kBackupKeyFile = "QGX_Settings.key";

// The temporary folder of this installation's restore ("Data": the unpacked
// backup), named after the program folder so that the clearing of one
// installation's leftovers never touches another's restore.
std::string RestoreFolderPrefix() {
  const TMD5Digest digest = MD5OfString(GetAppDir());
  static const char* hex = "0123456789ABCDEF";
  std::string tag;
  for (int i = 0; i < 4; ++i) tag += {hex[digest[i] >> 4], hex[digest[i] & 15]};
  return GetTempDir() + "$QGX_RestoreData_" + tag + "_";
}

// Held for the whole of a restore, so that the next start of a panel of the
// same installation clears only what a killed restore left.
class TRestoreLock {
 public:
  // Does not wait: Held() says whether it was free.
  TRestoreLock() : FMutex("QGX_SETUP.Maintain_Restore"), FHeld(FMutex.Lock(std::chrono::milliseconds(0))) {}
  ~TRestoreLock() {
    if (FHeld) FMutex.Unlock();
  }
  TRestoreLock(const TRestoreLock&) = delete;
  TRestoreLock& operator=(const TRestoreLock&) = delete;
  bool Held() const { return FHeld; }

 private:
  platform::NamedMutex FMutex;
  bool FHeld;
};

// The backup's settings under the key it carries (the built-in one when it
// carries none), the password in use put in (none: the backup's stays), saved
// under this installation's key. A backup whose settings its own key does not
// open is named plainly.
void RekeyBackupSettings(const std::string& dir, const std::string& password) {
  TXmlIni enclosed;
  enclosed.SetRaiseException(true);
  const bool ownKey = fs::is_regular_file(dir + kBackupKeyFile);
  bool read = false;
  // A backup without a key file of its own may still have been saved under
  // this installation's key.
  for (const std::string& key : {SettingsPasswordOf(dir + kBackupKeyFile), SettingsPassword()}) {
    if (read) break;
    enclosed.SetPassword(key);
    try {
      read = enclosed.LoadFromFile(dir + "QGX_Config.xi");
    } catch (const std::exception&) {
      enclosed.Clear();
    }
  }
  if (!read)
    throw Exception(ownKey ? "備份檔內的設定檔案無法以備份檔所帶的設定金鑰 (QGX_Settings.key) 讀取."
                           : "備份檔內的設定檔案無法讀取：它不是以這個安裝的設定金鑰或內建的金鑰儲存的.");
  if (!platform::Trim(password).empty()) enclosed.WriteString("Admin", "Password", password);
  enclosed.SetEncryptMode(xiemAES);
  enclosed.SetPassword(SettingsPassword());
  enclosed.SaveToFile(dir + "QGX_Config.xi");
}

// One number range of the package for a known customer; raises when a
// number fails its check or the range overlaps one of the same type.
void AddImportedRange(Database& db, const std::string& customerId, const std::string& type, const std::string& start,
                      const std::string& end) {
  for (const std::string& number : {start, end})
    if (!CheckWaybillNumber(number)) throw Exception("託運單單號邏輯檢查錯誤，[" + number + "]不是正確的託運單號.");
  const std::int64_t first = std::stoll(start.substr(0, 9));
  const std::int64_t last = std::stoll(end.substr(0, 9));
  if (!(first < last) || first == 0 || last == 0) return;
  // Any overlap counts, also a new range that contains an existing one.
  if (maindb::OverlapsRangeOfType(db, customerId, type, std::nullopt, first, last))
    throw Exception("託運單單號" + type + "=" + std::to_string(first) + "~" + std::to_string(last) +
                    "已經存在，不允許再次匯入.");
  maindb::InsertRange(db, customerId, type, first, last, std::nullopt);
  LogRec("Append " + customerId + " Waybill: " + type + "=" + std::to_string(first) + "~" + std::to_string(last) + ".");
}

// The settings of the package's QGX_Config.xi written over those in use
// and saved; a failure is logged, and the import goes on. Two things stay as
// they are: the database schema sections ("DB_...", the shipped defaults'
// alone) and the panel's own login password, which a package's author does
// not set (and a blank one would open nothing).
void ImportPackageConfig(const std::string& file, TXmlIni& config) {
  try {
    TXmlIni package;
    LoadPackageDocument(package, file);
    LogRec("Import Config \"" + ConfigFileName() + "\".");
    std::vector<std::string> sections;
    package.ReadSections(sections);
    for (const std::string& section : sections) {
      if (section.rfind("DB_", 0) == 0) {
        LogRec("Config: [" + section + "] skipped: the database schema comes from the shipped defaults only.");
        continue;
      }
      LogRec("Config: [" + section + "]");
      std::vector<std::string> lines;
      package.ReadSectionValues(section, lines);  // "name=text"
      for (const std::string& line : lines) {
        const std::string key = line.substr(0, line.find('='));
        if (section == "Admin" && platform::SameText(key, "Password")) {
          LogRec("Config: " + key + " skipped: the panel keeps its own login password.");
          continue;
        }
        const std::string value = package.ReadString(section, key, "");
        if (!IsSecretConfigKey(section, key)) LogRec("Config: " + key + "=" + value);
        config.WriteString(section, key, value);
      }
    }
    SaveConfigFile(config);
  } catch (const std::exception& e) {
    LogException(e, "匯入[QGX_Config.xi]失敗.");
  }
}

// The sections Customer_0, Customer_1, ... up to the first without an id
// or a code, each in a transaction of its own: a new customer is added, a
// known one updated. A failed customer is logged and its message kept in
// failures.
void ImportPackageCustomers(TXmlIni& package, Database& db, platform::Clock& clock,
                            std::vector<std::string>& failures) {
  for (int i = 0;; ++i) {
    const std::string section = "Customer_" + std::to_string(i);
    if (!package.Exists(section, "customer_id") || !package.Exists(section, "auth_code")) break;
    try {
      const std::string id = platform::Trim(package.ReadString(section, "customer_id", ""));
      platform::sqlite::Transaction transaction(db);
      using maindb::CustomerField;
      if (!maindb::CustomerIdKnown(db, id)) maindb::InsertCustomerId(db, id, DateTimeText(clock.Now()));
      maindb::SetCustomerField(db, id, CustomerField::AuthCode,
                               platform::Trim(package.ReadString(section, "auth_code", "")));
      if (package.Exists(section, "customer_name"))
        maindb::SetCustomerField(db, id, CustomerField::Name,
                                 platform::Trim(package.ReadString(section, "customer_name", "")));
      if (package.Exists(section, "is_zqv_customer"))
        maindb::SetCustomerField(db, id, CustomerField::ZqvFlag,
                                 package.ReadBool(section, "is_zqv_customer", false) ? "1" : "0");
      if (package.Exists(section, "memo"))
        maindb::SetCustomerField(db, id, CustomerField::Memo, platform::Trim(package.ReadString(section, "memo", "")));
      transaction.Commit();
      LogRec("Update Customer: " + id);
    } catch (const std::exception& e) {
      LogException(e, "匯入[QGX_Customer.xi]失敗.");
      failures.push_back(e.what());
    }
  }
}

// The sections Waybill_0, Waybill_1, ... up to the first incomplete one:
// the range of each known customer is added (an unknown customer's is
// passed over). A failed range is logged and its message kept in failures.
void ImportPackageRanges(TXmlIni& package, Database& db, std::vector<std::string>& failures) {
  for (int i = 0;; ++i) {
    const std::string section = "Waybill_" + std::to_string(i);
    bool complete = true;
    for (const char* key : {"customer_id", "waybill_type", "waybill_id_start", "waybill_id_end"})
      complete = complete && package.Exists(section, key);
    if (!complete) break;
    const std::string id = platform::Trim(package.ReadString(section, "customer_id", ""));
    if (!maindb::CustomerIdKnown(db, id)) continue;
    try {
      AddImportedRange(db, id, platform::Trim(package.ReadString(section, "waybill_type", "")),
                       platform::Trim(package.ReadString(section, "waybill_id_start", "")),
                       platform::Trim(package.ReadString(section, "waybill_id_end", "")));
    } catch (const std::exception& e) {
      LogException(e, "匯入[QGX_Customer.xi]失敗.");
      failures.push_back(e.what());
    }
  }
}

// The failures' messages, one a line.
std::string JoinedLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

}  // namespace

void TdmQGX_SETUP::Maintain_Backup(const std::string& FileName) {
  try {
    LogRec("備份QGX資料(" + FileName + ")執行中...");
    Sys_Stop();
    conAddressSqlite.Close();
    conQgxSqlite.Close();
    // The files go into the archive straight from Data/ as it is written;
    // one that cannot be read ends the backup (an empty entry in its place
    // would restore as an empty database).
    std::vector<platform::ZipWriteEntry> entries;
    for (const std::string& name : BackupFiles(GetAppDir() + "Data/")) {
      const std::string file = GetAppDir() + "Data/" + name;
      if (!std::ifstream(file, std::ios::binary).is_open()) throw Exception("無法讀取檔案 \"" + file + "\".");
      entries.push_back({.name = name, .mode = 0100600, .sourceFile = file});
    }
    TTempFolder temp(GetTempDir() + "qb");
    const std::string archive = temp.Path() + "backup.zip";
    platform::WriteZipArchive(archive, entries);
    if (!fs::exists(archive)) throw Exception("無法建立暫存備份檔案.");
    ::chmod(archive.c_str(), 0600);
    if (!CopyPrivate(archive, FileName) || !fs::exists(FileName))
      throw Exception("無法建立備份檔案 \"" + FileName + "\".");
    LogRec("備份QGX資料(" + FileName + ")完成.");
  } catch (const std::exception& e) {
    LogException(e, "備份QGX資料(" + FileName + ")失敗.");
    throw;
  }
}

void TdmQGX_SETUP::Maintain_Restore(const std::string& FileName) {
  try {
    LogRec("還原QGX資料(" + FileName + ")執行中...");
    Sys_Stop();
    conAddressSqlite.Close();
    conQgxSqlite.Close();
    // The password in use; none while the settings could not be read (the
    // document then holds the defaults'), and the backup's stays.
    const std::string password = FConfigRead ? FConfigXI.ReadString("Admin", "Password", "") : std::string();
    TRestoreLock running;  // its leftovers are not cleared under a restore
    if (!running.Held()) throw Exception("另一個控制台正在執行還原功能，請稍後再試.");
    std::unique_ptr<TTempFolder> folder;
    try {
      folder = std::make_unique<TTempFolder>(RestoreFolderPrefix());
    } catch (const std::exception&) {
      throw Exception("無法建立暫存還原目錄.");
    }
    const std::string dir = folder->Path();
    if (!fs::is_regular_file(FileName)) throw Exception("無法建立暫存備份檔案.");
    // Only what the restore uses: whatever else the backup holds (any file
    // of Data/ at backup time, of any size) is not unpacked.
    std::vector<std::string> unpacked(kRestoredFiles.begin(), kRestoredFiles.end());
    unpacked.emplace_back(kBackupKeyFile);
    platform::ExtractZipFiles(FileName, dir, unpacked);
    for (const char* name : {"QGX_Config.xi", "qgx.sqlite", "address.sqlite"})
      if (!fs::is_regular_file(dir + name)) throw Exception(std::string("備份檔案不完整，缺少 ") + name);
    // Everything the restore needs is checked before the first file of
    // Data/ is replaced: the settings file too, which the panel and the
    // service must be able to read afterwards.
    auto check = [](const std::string& name, const std::function<void()>& test) {
      try {
        test();
      } catch (const std::exception& e) {
        const std::string text = "測試備份檔 " + name + " 時發現問題.";
        LogException(e, text);
        throw Exception(text + " " + e.what());
      }
    };
    check("qgx.sqlite", [&] { CheckDatabaseFile(dir + "qgx.sqlite", "備份檔內的 QGX 主資料檔"); });
    check("address.sqlite", [&] { CheckDatabaseFile(dir + "address.sqlite", "備份檔內的Tovu五碼郵號資料檔"); });
    // The password in use goes into the backup's settings before they are
    // copied in (no backup's password in Data/, even if the restore is
    // killed).
    check("QGX_Config.xi", [&] { RekeyBackupSettings(dir, password); });

    // No number range of the backup may be handed out a second time: they
    // go from the copies before these reach Data/ (and from Data/ after the
    // upgrade below, for an older database that has no range table yet).
    for (const char* name : {"qgx.sqlite", "qgx_sandbox.sqlite"}) {
      if (!fs::is_regular_file(dir + name)) continue;
      Database db = Database::Open(dir + name, OpenMode::ReadWrite);
      if (db.TableExists("waybill_range")) maindb::DeleteAllRanges(db);
    }
    std::vector<std::string> restored;
    for (const char* name : kRestoredFiles)
      if (fs::is_regular_file(dir + name)) restored.emplace_back(name);
    const std::string data = GetAppDir() + "Data/";
    // From here a restore cut short is finished or undone at the next start.
    TRestoreJournal journal(data, dir, restored);
    try {
      for (const std::string& name : restored) {
        CopyInto(dir + name, data + name);
        if (RestoreFileCopied) RestoreFileCopied(name);
      }
      LoadConfig();
      PrepareMainDatabase();
      CheckAddressDatabase();
      for (const std::string& file : {SandboxDatabaseFile(), ProductionDatabaseFile()}) {
        if (!fs::exists(file)) continue;
        Database db = Database::Open(file, OpenMode::ReadWrite);
        maindb::DeleteAllRanges(db);
      }
    } catch (const std::exception&) {
      conAddressSqlite.Close();
      conQgxSqlite.Close();
      try {
        journal.Undo();
      } catch (const std::exception& e) {
        LogException(e, "還原QGX資料失敗後放回原先的檔案失敗.");
      }
      try {
        LoadConfig();
      } catch (const std::exception& e) {
        LogException(e, "還原QGX資料失敗後重新載入設定失敗.");
      }
      throw;
    }
    journal.Done();
    folder.reset();
    LogRec("還原QGX資料(" + FileName + ")完成.");
  } catch (const std::exception& e) {
    LogException(e, "還原QGX資料(" + FileName + ")失敗.");
    throw;
  }
}

std::string TdmQGX_SETUP::RecoverCutShortRestore() {
  TRestoreLock lock;
  if (!lock.Held()) return {};  // a restore of another panel runs now
  const std::string notice = TRestoreJournal::Recover(GetAppDir() + "Data/", RestoreFolderPrefix());
  RemoveRestoreLeftovers();
  return notice;
}

void TdmQGX_SETUP::RemoveRestoreLeftovers() {
  std::error_code ec;
  const fs::path pattern(RestoreFolderPrefix());
  for (const auto& entry : fs::directory_iterator(pattern.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() != pattern.filename().string().size() + 6 || name.rfind(pattern.filename().string(), 0) != 0)
      continue;
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    std::error_code remove_ec;
    fs::remove_all(entry.path(), remove_ec);
    if (!remove_ec) LogRec("Removed what a restore left: \"" + entry.path().string() + "\".");
  }
  // A copy into Data/ is written beside its file as ".<name>.XXXXXX" and
  // renamed over it; a killed copy leaves that partial file.
  const fs::path data(GetAppDir() + "Data");
  for (const auto& entry : fs::directory_iterator(data, ec)) {
    const std::string name = entry.path().filename().string();
    for (const char* restored : kRestoredFiles) {
      const std::string partial = std::string(".") + restored + ".";
      if (name.size() != partial.size() + 6 || name.rfind(partial, 0) != 0 || !entry.is_regular_file(ec)) continue;
      if (fs::remove(entry.path(), ec)) LogRec("Removed what a restore left: \"" + entry.path().string() + "\".");
    }
  }
}

// The customers and ranges of the package's QGX_Customer.xi go into the
// main database; the failures of single customers and ranges are kept in
// failures, any other one raises.
void TdmQGX_SETUP::ImportPackageCustomerFile(const std::string& file, std::vector<std::string>& failures) {
  TXmlIni package;
  LoadPackageDocument(package, file);
  LogRec("Import Customer \"" + GetAppDir() + "Data/QGX_Customer.xi\".");
  // The settings just imported may have switched sandbox mode on: its
  // database is made and upgraded before the customers go into it.
  PrepareMainDatabase();
  Database db = Database::Open(MainDatabaseFile(), OpenMode::ReadWrite);
  ImportPackageCustomers(package, db, FClock, failures);
  ImportPackageRanges(package, db, failures);
}

void TdmQGX_SETUP::Maintain_ImportSetPackage(const std::string& FileName) {
  try {
    LogRec("匯入設定封裝檔執行中...");
    RequireConfigRead();
    auto folder = OpenPackage(FileName, "qgx", "customer_config_update");
    const std::string dir = folder->Path();
    bool imported = false;
    std::vector<std::string> failures;
    if (fs::is_regular_file(dir + "QGX_Config.xi")) {
      imported = true;
      ImportPackageConfig(dir + "QGX_Config.xi", FConfigXI);
    }
    if (fs::is_regular_file(dir + "QGX_Customer.xi")) {
      imported = true;
      ImportPackageCustomerFile(dir + "QGX_Customer.xi", failures);
    }
    if (!imported) throw Exception("設定封裝檔不完整，沒有有效的更新項目。");
    if (!failures.empty()) throw Exception(JoinedLines(failures));
    LogRec("匯入設定封裝檔完成.");
  } catch (const std::exception& e) {
    LogException(e, "匯入設定檔失敗.");
    throw;
  }
}

}  // namespace qgx::controlpanel
