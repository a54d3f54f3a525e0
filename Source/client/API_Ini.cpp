/*
 * Wraps one settings file and logs each check, read and write to the Log_INI_ files of the API_Log
 * folder beside it. Every read checks for the file again first, so a file deleted while the
 * program runs is recreated and reads as empty. Writes go straight to the file.
 */
#include "client/API_Ini.h"

#include <filesystem>

namespace qgx::client {

TAPI_Ini::TAPI_Ini(const std::string& filepath, platform::Clock& clock)
    : ini_(filepath), log_((std::filesystem::path(filepath).parent_path() / "API_Log").string(), clock) {
  existed_ = CheckExist();
}

bool TAPI_Ini::CheckExist() {
  if (ini_.Exists()) {
    LogIniEvent("OK", "API.ini exists!");
    return true;
  }
  LogIniEvent("Warring", "API.ini does not exists!" + ini_.Path());
  // Writing an empty FieldDefs is what creates the file, so a later check finds it and answers
  // true.
  ini_.WriteString("setting", "FieldDefs", "");
  return false;
}

std::string TAPI_Ini::ReadIni(const std::string& section, const std::string& field) {
  if (!CheckExist()) return {};
  const std::string where = "section=>" + section + " field =>" + field + " data=>";
  if (!ini_.SectionExists(section)) {
    LogIniEvent("Warring", "Read section " + section + " does not exists!");
    LogIniEvent("Warring", "Read " + where);
    return {};
  }
  LogIniEvent("OK", "Read section " + section + " exists!");
  std::string value = ini_.ReadString(section, field, "");
  LogIniEvent("OK", "Read " + where + value);
  return value;
}

int TAPI_Ini::WriteIni(const std::string& section, const std::string& field, const std::string& data) {
  ini_.WriteString(section, field, data);
  LogIniEvent("OK", "Write section=>" + section + " field =>" + field + " data=>" + data);
  return 1;
}

// Each entry reads |status|text after the log's own timestamp.
void TAPI_Ini::LogIniEvent(const std::string& status, const std::string& text) {
  log_.LogRecord("Log_INI_", "|" + status + "|" + text);
}

}  // namespace qgx::client
