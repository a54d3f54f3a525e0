// API_Log: TAPI_Log, the desktop client's file logger. Each daily file of
// its folder (API_Log/ in the program folder) gets one line per entry: the
// local time "yyyy-MM-dd HH:mm:ss" directly followed by the entry and CR LF,
// UTF-8; a new file starts with the byte-order mark. Every line opens and
// closes the file, so another program may read or rotate it meanwhile.
//
// Belongs to the main thread.
#pragma once

#include <string>

#include "platform/Clock.h"
#include "platform/LogAppender.h"

namespace qgx::client {

class TAPI_Log {
 public:
  // Keeps the folder and creates it (with its parents) when missing.
  TAPI_Log(std::string filepath, platform::Clock& clock);

  const std::string& Folder() const { return Ffilepath; }
  // The file a LogFile prefix writes to today: <folder>/<LogFile><yyyyMMdd>.txt.
  std::string FileName(const std::string& LogFile) const;
  // Appends one line to today's file of the prefix LogFile ("Log_AP_",
  // "Log_INI_"). A line that cannot be written is lost: logging never fails
  // its caller.
  void LogRecord(const std::string& LogFile, const std::string& Rec);

 private:
  std::string Ffilepath;
  platform::Clock& clock_;
  platform::LogAppender Ffile;
};

}  // namespace qgx::client
