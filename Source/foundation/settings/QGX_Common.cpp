// QGX_Common: loading, merging and saving the system settings file.
#include "foundation/settings/QGX_Common.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include <unistd.h>

#include "foundation/base/Exception.h"
#include "foundation/base/FileExt.h"
#include "foundation/log/LogFunc.h"
#include "foundation/settings/XmlIniMutex.h"
#include "platform/ScopeExit.h"
#include "platform/Text.h"

namespace qgx {
namespace {

constexpr const char* kDefaultSettingsPassword = "tor@wn";
constexpr const char* kConfigBroken = "設定檔案內容不正確.";
constexpr const char* kConfigBusy = "設定檔案使用中, 請稍後再試.";

// Set after the first load of the process: later loads are silent.
std::atomic<bool> g_config_loaded{false};

bool FileExists(const std::string& name) {
  std::error_code ec;
  return std::filesystem::is_regular_file(name, ec);
}

// Whether the settings file is there; a folder on its way that this process
// may not enter raises, naming it: the file may well be there, and taking it
// as missing would put the defaults (and no password) in its place.
bool SettingsFileExists(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(name, ec);
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
    // The first folder from the root down that cannot be entered.
    fs::path folder;
    for (const fs::path& part : fs::path(name).parent_path()) {
      folder /= part;
      if (::access(folder.c_str(), X_OK) != 0) break;
    }
    throw Exception("資料夾 \"" + folder.string() + "\" 無法讀取，無法讀取設定檔案.");
  }
  return fs::is_regular_file(status);
}

void PrepareForFile(TXmlIni& doc) {
  doc.SetEncryptMode(xiemAES);
  doc.SetPassword(SettingsPassword());
}

// Sets the document's RaiseException until the returned guard goes, which
// puts the old setting back.
auto RaiseScope(TXmlIni& doc) {
  const bool old = doc.RaiseException();
  doc.SetRaiseException(true);
  return platform::ScopeExit([&doc, old] { doc.SetRaiseException(old); });
}

// A save writes the settings to "<file>.XXXXXX" beside the file and renames
// it over the file, under the file's mutex; a process killed in between
// leaves that temporary file behind. Under the same mutex no save is under
// way, so every such file is stale.
void RemoveStaleSaves(const std::string& file_name) {
  namespace fs = std::filesystem;
  const fs::path file(file_name);
  std::error_code ec;
  if (!fs::is_directory(file.parent_path(), ec)) return;
  TXmlIniMutexLock lock(TXmlIni::FileMutexName(fs::absolute(file).string()));
  const std::string prefix = file.filename().string() + ".";
  for (const auto& entry : fs::directory_iterator(file.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    const bool temporary = std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
    std::error_code remove_ec;
    if (temporary && entry.is_regular_file(remove_ec)) {
      fs::remove(entry.path(), remove_ec);
      if (!remove_ec) LogRec("Removed the stale settings save \"" + entry.path().string() + "\".");
    }
  }
}

void LogSettings(TXmlIni& Config) {
  for (int i = 0; i < Config.Count(); ++i) {
    TXmlIniSection& section = Config.Sections(i);
    if (section.Name() != "Admin" && section.Name() != "MySQL") continue;
    LogRec("Config: [" + section.Name() + "]");
    for (int k = 0; k < section.Count(); ++k) {
      const TXmlIniKey& key = section.Keys(k);
      if (IsSecretConfigKey(section.Name(), key.Name())) continue;
      LogRec("Config: " + key.Name() + "=" + key.Text());
    }
  }
}

// Fills defaults from a shipped defaults file; empty when it cannot be read.
void ReadDefaults(TXmlIni& defaults, const std::string& default_name = ConfigDefaultFileName()) {
  if (!FileExists(default_name)) return;
  PrepareForFile(defaults);
  bool read = defaults.LoadFromFile(default_name);
  if (!read && SettingsPassword() != kDefaultSettingsPassword) {
    // The shipped defaults are made under the built-in key; a site that
    // set its own key still reads them.
    defaults.SetPassword(kDefaultSettingsPassword);
    read = defaults.LoadFromFile(default_name);
  }
  if (!read) defaults.Clear();
}

}  // namespace

// Read from the program folder, never from the environment: a service and
// a control panel started with different environments must still agree.
std::string SettingsPassword() { return SettingsPasswordOf(SettingsKeyFileName()); }

std::string SettingsPasswordOf(const std::string& keyFile) {
  std::ifstream in(keyFile, std::ios::binary);
  if (!in) return kDefaultSettingsPassword;
  std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string trimmed = platform::Trim(key);
  return trimmed.empty() ? std::string(kDefaultSettingsPassword) : trimmed;
}

std::string SettingsKeyFileName() { return GetAppDir() + "Data/QGX_Settings.key"; }

std::string ConfigFileName() { return GetAppDir() + "Data/QGX_Config.xi"; }

std::string ConfigDefaultFileName() { return GetAppDir() + "Data/QGX_Config_Default.xi"; }

bool IsSecretConfigKey(const std::string& Section, const std::string& Key) {
  const std::string name = platform::LowerCase(Key);
  if (Section == "Admin" && Key == "TestAuthCode") return true;
  for (const char* word : {"password", "passwd", "pwd", "authcode", "auth_code", "token", "secret"}) {
    if (name.find(word) != std::string::npos) return true;
  }
  return false;
}

std::string MainDbSchemaSql(const std::string& defaultsFile) {
  TXmlIni defaults;
  ReadDefaults(defaults, defaultsFile);
  const std::string tables = defaults.ReadString("DB_qgx.sqlite", "CreateTableSQL", "");
  const std::string view = defaults.ReadString("DB_qgx.sqlite", "CreateViewSQL", "");
  if (tables.empty()) return {};
  return tables + "\n" + view;
}

void LoadConfigFile(TXmlIni& Config) {
  TXmlIniLock lock(Config);
  Config.Clear();
  PrepareForFile(Config);
  const std::string file_name = ConfigFileName();
  const bool first = !g_config_loaded.load();
  if (first) {
    try {
      RemoveStaleSaves(file_name);
    } catch (const std::exception& e) {
      LogException(e, "Removing stale settings saves failed.");
    }
  }
  {
    const auto raise = RaiseScope(Config);
    if (SettingsFileExists(file_name)) {
      if (first) LogRec("Load Config \"" + file_name + "\".");
      try {
        Config.LoadFromFile(file_name);
      } catch (const EXmlIniBusy&) {
        // Another program holds the file: it is busy, not damaged.
        Config.Clear();
        throw Exception(kConfigBusy);
      } catch (const std::exception&) {
        // The document stays empty and nothing is saved over the file.
        Config.Clear();
        throw Exception(kConfigBroken);
      }
    }

    TXmlIni defaults;
    ReadDefaults(defaults);

    bool changed = false;
    for (int i = 0; i < defaults.Count(); ++i) {
      TXmlIniSection& section = defaults.Sections(i);
      const bool schema = section.Name().rfind("DB_", 0) == 0;
      for (int k = 0; k < section.Count(); ++k) {
        const TXmlIniKey& key = section.Keys(k);
        if (!Config.Exists(section.Name(), key.Name())) {
          Config[section.Name()][key.Name()].SetText(key.Text());
          changed = true;
        } else if (schema && Config[section.Name()][key.Name()].Text() != key.Text()) {
          Config[section.Name()][key.Name()].SetText(key.Text());
          changed = true;
        }
      }
    }
    if (changed) {
      PrepareForFile(Config);
      Config.SaveToFile(file_name);
    }
  }
  if (first) {
    LogSettings(Config);
    g_config_loaded.store(true);
  }
}

void LoadConfigDefaults(TXmlIni& Config) {
  TXmlIniLock lock(Config);
  Config.Clear();
  ReadDefaults(Config);
  PrepareForFile(Config);
}

void SaveConfigFile(TXmlIni& Config) {
  TXmlIniLock lock(Config);
  PrepareForFile(Config);
  const std::string file_name = ConfigFileName();
  {
    const auto raise = RaiseScope(Config);
    Config.SaveToFile(file_name);
  }
  LogRec("Save Config \"" + file_name + "\".");
  LogSettings(Config);
}

void UpdateConfigFile(TXmlIni& Config, const std::vector<TConfigChange>& Changes) {
  TXmlIniLock lock(Config);
  TXmlIniMutexLock file_lock(TXmlIni::FileMutexName(std::filesystem::absolute(ConfigFileName()).string()));
  LoadConfigFile(Config);
  for (const TConfigChange& change : Changes) Config[change.Section][change.Key].SetText(change.Value);
  SaveConfigFile(Config);
}

}  // namespace qgx
