#include "client/API_Log.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "client/DateText.h"

namespace qgx::client {

TAPI_Log::TAPI_Log(std::string filepath, platform::Clock& clock) : Ffilepath(std::move(filepath)), clock_(clock) {
  std::error_code ec;
  std::filesystem::create_directories(Ffilepath, ec);
}

std::string TAPI_Log::FileName(const std::string& LogFile) const {
  return (std::filesystem::path(Ffilepath) / (LogFile + FormatDateTime("yyyyMMdd", clock_.Now()) + ".txt")).string();
}

void TAPI_Log::LogRecord(const std::string& LogFile, const std::string& Rec) {
  const std::string line = FormatDateTime("yyyy-MM-dd HH:mm:ss", clock_.Now()) + Rec + "\r\n";
  const std::string file = FileName(LogFile);
  std::error_code ec;
  const bool fresh = !std::filesystem::exists(file, ec);
  std::ofstream out(file, std::ios::binary | std::ios::app);
  if (!out) return;
  if (fresh) out << "\xEF\xBB\xBF";
  out << line;
}

}  // namespace qgx::client
