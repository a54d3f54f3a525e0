// API_Ini: TAPI_Ini, the desktop client's access to its settings file
// API.ini (a Windows profile file, UTF-8) with a record of every access in
// the day's API_Log/Log_INI_ file beside it. A missing file is created with
// the section "setting" holding an empty FieldDefs, so the first load reads
// nothing and the next one finds the file.
//
// Belongs to the main thread.
#pragma once

#include <string>

#include "client/API_Log.h"
#include "platform/IniFile.h"

namespace qgx::client {

class TAPI_Ini {
 public:
  // Keeps the path, sets up the log in API_Log/ beside the file and runs
  // CheckExist (so the file exists afterwards).
  TAPI_Ini(const std::string& filepath, platform::Clock& clock);

  const std::string& Path() const { return ini_.Path(); }
  // Whether the file existed when this object was made (false: it was
  // created then, holding nothing yet).
  bool Existed() const { return existed_; }
  // True when the file exists; otherwise creates it and answers false.
  bool CheckExist();
  // The value of section/field; "" when the file had to be created, the
  // section is missing or the key is absent.
  std::string ReadIni(const std::string& section, const std::string& field);
  // Writes the value to the file at once; answers 1.
  int WriteIni(const std::string& section, const std::string& field, const std::string& data);

 private:
  void LogIniEvent(const std::string& status, const std::string& text);

  platform::IniFile ini_;
  TAPI_Log log_;
  bool existed_ = false;
};

}  // namespace qgx::client
