// The data module's maintenance of the Data folder: backup and restore of
// the whole folder, and the import of a settings package.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "controlpanel/Package.h"
#include "controlpanel/QGX_SETUP_Data.h"
#include "controlpanel/TimeText.h"
#include "foundation/Exception.h"
#include "foundation/FileExt.h"
#include "foundation/LogFunc.h"
#include "foundation/QGX_Common.h"
#include "platform/Text.h"
#include "platform/ZipArchive.h"

namespace qgx::controlpanel {

namespace fs = std::filesystem;
using platform::sqlite::Database;
using platform::sqlite::OpenMode;

namespace {

std::string ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces target with a copy of source that only its owner can read: a
// backup holds the settings and the customers' codes.
bool CopyPrivate(const std::string& source, const std::string& target) {
  DeleteFileRetry(target, false, 3000);
  return WriteNewFile(target, ReadBytes(source));
}

void LoadPackageDocument(TXmlIni& doc, const std::string& file) {
  doc.SetPassword(SettingsPassword());
  doc.SetRaiseException(true);
  doc.LoadFromFile(file);
}

}  // namespace

void TdmQGX_SETUP::Maintain_Backup(const std::string& FileName) {
  try {
    LogRec("備份QGX資料(" + FileName + ")執行中...");
    Sys_Stop();
    conAddressSqlite.Close();
    conQgxSqlite.Close();
    std::vector<std::string> files;
    ListFiles(GetAppDir() + "Data/", files, "*.*", true, loRelativeDir | loName | loExt);
    std::vector<platform::ZipWriteEntry> entries;
    for (const std::string& name : files)
      entries.push_back({name, ReadBytes(GetAppDir() + "Data/" + name), 0100600});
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
    const std::string password = FConfigXI.ReadString("Admin", "Password", "");
    std::unique_ptr<TTempFolder> folder;
    try {
      folder = std::make_unique<TTempFolder>(GetTempDir() + "$QGX_RestoreData_");
    } catch (const std::exception&) {
      throw Exception("無法建立暫存還原目錄.");
    }
    const std::string dir = folder->Path();
    if (!fs::is_regular_file(FileName)) throw Exception("無法建立暫存備份檔案.");
    platform::ExtractZipArchive(FileName, dir);
    for (const char* name : {"QGX_Config.xi", "qgx.sqlite", "address.sqlite"})
      if (!fs::is_regular_file(dir + name)) throw Exception(std::string("備份檔案不完整，缺少 ") + name);
    for (auto [name, label] : {std::pair{"qgx.sqlite", "備份檔內的 QGX 主資料檔"},
                               std::pair{"address.sqlite", "備份檔內的Tovu五碼郵號資料檔"}}) {
      try {
        CheckDatabaseFile(dir + name, label);
      } catch (const std::exception& e) {
        const std::string text = std::string("測試備份檔 ") + name + " 時發現問題.";
        LogException(e, text);
        throw Exception(text + " " + e.what());
      }
    }
    for (const char* name : {"QGX_Config.xi", "qgx.sqlite", "qgx_sandbox.sqlite", "address.sqlite"})
      if (fs::is_regular_file(dir + std::string(name)))
        CopyFileRetry(dir + name, GetAppDir() + "Data/" + name, true, 3000);
    folder.reset();

    LoadConfigFile(FConfigXI);
    FConfigXI.WriteString("Admin", "Password", password);
    SaveConfigFile(FConfigXI);
    PrepareMainDatabase();
    CheckAddressDatabase();
    // No number range of the backup may be handed out a second time.
    for (const std::string& file : {SandboxDatabaseFile(), ProductionDatabaseFile()}) {
      if (!fs::exists(file)) continue;
      Database db = Database::Open(file, OpenMode::ReadWrite);
      db.Exec("delete from waybill_range");
    }
    LogRec("還原QGX資料(" + FileName + ")完成.");
  } catch (const std::exception& e) {
    LogException(e, "還原QGX資料(" + FileName + ")失敗.");
    throw;
  }
}

void TdmQGX_SETUP::AddImportedRange(Database& db, const std::string& customerId, const std::string& type,
                                    const std::string& start, const std::string& end) {
  for (const std::string& number : {start, end})
    if (!CheckWaybillNumber(number)) throw Exception("託運單單號邏輯檢查錯誤，[" + number + "]不是正確的託運單號.");
  const std::int64_t first = std::stoll(start.substr(0, 9));
  const std::int64_t last = std::stoll(end.substr(0, 9));
  if (!(first < last) || first == 0 || last == 0) return;
  // Any overlap counts, also a new range that contains an existing one.
  auto overlap = db.Prepare(
      "select count(*) from waybill_range where customer_id = ? and waybill_type = ? "
      "and waybill_id_start <= ? and waybill_id_end >= ?");
  overlap.Bind(1, customerId).Bind(2, type).Bind(3, last).Bind(4, first);
  if (overlap.Step() && overlap.ColumnInt64(0) > 0)
    throw Exception("託運單單號" + type + "=" + std::to_string(first) + "~" + std::to_string(last) +
                    "已經存在，不允許再次匯入.");
  db.Prepare(
        "insert into waybill_range (customer_id, waybill_type, waybill_id_start, waybill_id_end, "
        "waybill_id_current, full) values (?, ?, ?, ?, ?, 0)")
      .Bind(1, customerId)
      .Bind(2, type)
      .Bind(3, first)
      .Bind(4, last)
      .Bind(5, first)
      .Run();
  LogRec("Append " + customerId + " Waybill: " + type + "=" + std::to_string(first) + "~" + std::to_string(last) + ".");
}

void TdmQGX_SETUP::Maintain_ImportSetPackage(const std::string& FileName) {
  try {
    LogRec("匯入設定封裝檔執行中...");
    auto folder = OpenPackage(FileName, "qgx", "customer_config_update");
    const std::string dir = folder->Path();
    bool imported = false;
    std::vector<std::string> failures;
    if (fs::is_regular_file(dir + "QGX_Config.xi")) {
      imported = true;
      try {
        TXmlIni package;
        LoadPackageDocument(package, dir + "QGX_Config.xi");
        LogRec("Import Config \"" + ConfigFileName() + "\".");
        std::vector<std::string> sections;
        package.ReadSections(sections);
        for (const std::string& section : sections) {
          LogRec("Config: [" + section + "]");
          std::vector<std::string> lines;
          package.ReadSectionValues(section, lines);  // "name=text"
          for (const std::string& line : lines) {
            const std::string key = line.substr(0, line.find('='));
            const std::string value = package.ReadString(section, key, "");
            if (!IsSecretConfigKey(section, key)) LogRec("Config: " + key + "=" + value);
            FConfigXI.WriteString(section, key, value);
          }
        }
        SaveConfigFile(FConfigXI);
      } catch (const std::exception& e) {
        LogException(e, "匯入[QGX_Config.xi]失敗.");
      }
    }
    if (fs::is_regular_file(dir + "QGX_Customer.xi")) {
      imported = true;
      TXmlIni package;
      LoadPackageDocument(package, dir + "QGX_Customer.xi");
      LogRec("Import Customer \"" + GetAppDir() + "Data/QGX_Customer.xi\".");
      Database db = Database::Open(MainDatabaseFile(), OpenMode::ReadWrite);
      auto known = [&db](const std::string& id) {
        auto st = db.Prepare("select count(*) from customer where customer_id = ?");
        st.Bind(1, id);
        return st.Step() && st.ColumnInt64(0) > 0;
      };
      for (int i = 0;; ++i) {
        const std::string section = "Customer_" + std::to_string(i);
        if (!package.Exists(section, "customer_id") || !package.Exists(section, "auth_code")) break;
        try {
          const std::string id = platform::Trim(package.ReadString(section, "customer_id", ""));
          platform::sqlite::Transaction transaction(db);
          if (!known(id))
            db.Prepare("insert into customer (customer_id, create_time) values (?, ?)")
                .Bind(1, id)
                .Bind(2, TimeText(FClock.Now()))
                .Run();
          db.Prepare("update customer set auth_code = ? where customer_id = ?")
              .Bind(1, platform::Trim(package.ReadString(section, "auth_code", "")))
              .Bind(2, id)
              .Run();
          if (package.Exists(section, "customer_name"))
            db.Prepare("update customer set customer_name = ? where customer_id = ?")
                .Bind(1, platform::Trim(package.ReadString(section, "customer_name", "")))
                .Bind(2, id)
                .Run();
          if (package.Exists(section, "is_zqv_customer"))
            db.Prepare("update customer set is_zqv_customer = ? where customer_id = ?")
                .Bind(1, package.ReadBool(section, "is_zqv_customer", false) ? "1" : "0")
                .Bind(2, id)
                .Run();
          if (package.Exists(section, "memo"))
            db.Prepare("update customer set memo = ? where customer_id = ?")
                .Bind(1, platform::Trim(package.ReadString(section, "memo", "")))
                .Bind(2, id)
                .Run();
          transaction.Commit();
          LogRec("Update Customer: " + id);
        } catch (const std::exception& e) {
          LogException(e, "匯入[QGX_Customer.xi]失敗.");
          failures.push_back(e.what());
        }
      }
      for (int i = 0;; ++i) {
        const std::string section = "Waybill_" + std::to_string(i);
        bool complete = true;
        for (const char* key : {"customer_id", "waybill_type", "waybill_id_start", "waybill_id_end"})
          complete = complete && package.Exists(section, key);
        if (!complete) break;
        const std::string id = platform::Trim(package.ReadString(section, "customer_id", ""));
        if (!known(id)) continue;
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
    if (!imported) throw Exception("設定封裝檔不完整，沒有有效的更新項目。");
    if (!failures.empty()) {
      std::string text;
      for (const std::string& f : failures) text += (text.empty() ? "" : "\n") + f;
      throw Exception(text);
    }
    LogRec("匯入設定封裝檔完成.");
  } catch (const std::exception& e) {
    LogException(e, "匯入設定檔失敗.");
    throw;
  }
}

}  // namespace qgx::controlpanel
