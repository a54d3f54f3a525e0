#include "client/API_Log.h"

#include <filesystem>
#include <system_error>

#include "client/DateText.h"

namespace qgx::client {
namespace {

// Created as any file of the program (the umask decides who may read it); a
// file that does not exist yet starts with the byte-order mark.
constexpr platform::LogFileRules kRules{.mode = 0666, .mark = platform::LogFileRules::Mark::NewFile};

}  // namespace

TAPI_Log::TAPI_Log(std::string filepath, platform::Clock& clock)
    : Ffilepath(std::move(filepath)), clock_(clock), Ffile(kRules) {
  std::error_code ec;
  std::filesystem::create_directories(Ffilepath, ec);
}

std::string TAPI_Log::FileName(const std::string& LogFile) const {
  return (std::filesystem::path(Ffilepath) / (LogFile + FormatDateTime("yyyyMMdd", clock_.Now()) + ".txt")).string();
}

void TAPI_Log::LogRecord(const std::string& LogFile, const std::string& Rec) {
  const std::string line = FormatDateTime("yyyy-MM-dd HH:mm:ss", clock_.Now()) + Rec + "\r\n";
  int error = 0;
  Ffile.Append(FileName(LogFile), line, error);
}

}  // namespace qgx::client
