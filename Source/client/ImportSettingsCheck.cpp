/*
 * Checks the import folder (unset, else not a directory), the file type and the import column
 * list, adding one message for each that fails.
 */
#include "client/ImportSettingsCheck.h"

#include <filesystem>
#include <system_error>

namespace qgx::client {

std::vector<std::string> MissingImportSettings(const TClientSettings& s) {
  std::vector<std::string> missing;
  // With ec, a path that cannot be examined makes is_directory return false rather than throw, so
  // it is reported as a missing folder.
  std::error_code ec;
  if (s.Import_FilePath.empty())
    missing.push_back("未設定匯入資料夾(Import_FilePath)");
  else if (!std::filesystem::is_directory(s.Import_FilePath, ec))
    missing.push_back("匯入資料夾不存在(Import_FilePath)=>" + s.Import_FilePath);
  if (s.FileType.empty()) missing.push_back("未設定檔案類型(FileType: CSV 或 TXT)");
  if (s.FieldDefs_Import.empty()) missing.push_back("未設定匯入欄位(FieldDefs_Import)");
  return missing;
}

}  // namespace qgx::client
