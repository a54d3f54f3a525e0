/*
 * Unpacks panel packages into a private temporary folder and checks them, and holds two small
 * checks for the grid: tracking numbers and masked authorisation codes. OpenPackage owns the
 * TTempFolder until it returns it. When extraction or verification throws, the folder is destroyed
 * and whatever was unpacked is removed with it.
 */
#include "controlpanel/Package.h"

#include <filesystem>
#include <sstream>

#include "foundation/base/Exception.h"
#include "foundation/base/FileExt.h"
#include "platform/IniFile.h"
#include "platform/Text.h"
#include "platform/ZipArchive.h"

namespace qgx::controlpanel {

TTempFolder::TTempFolder(const std::string& prefix) : FPath(CreatePrivateDir(prefix)) {
  if (FPath.empty()) throw Exception("無法建立暫存目錄.");
}

TTempFolder::~TTempFolder() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing; a folder that cannot be removed is
  // left where it is.
  std::filesystem::remove_all(FPath, ec);
}

namespace {

// Compares item, ignoring case, with each comma-separated entry once the entry is trimmed; "QGX,
// Other" holds "qgx". The item itself is not trimmed.
bool ListHas(const std::string& list, const std::string& item) {
  std::istringstream in(list);
  std::string part;
  while (std::getline(in, part, ','))
    if (platform::LowerCase(platform::Trim(part)) == platform::LowerCase(item)) return true;
  return false;
}

void VerifyPackageInf(const std::string& folder, const std::string& product, const std::string& kind) {
  const platform::IniFile inf(folder + "package.inf");
  if (!inf.Exists()) throw Exception("格式無法識別，這不是正確的封裝檔。");
  // All four keys of section version must exist before any value is read.
  for (const char* key : {"format", "product", "package", "memo"})
    if (!inf.ValueExists("version", key)) throw Exception("格式無法識別，這不是正確的封裝檔。");
  if (platform::LowerCase(platform::Trim(inf.ReadString("version", "format", ""))) != "standard.1")
    throw Exception("這個本系統不支援這個檔案的格式。");
  if (!ListHas(inf.ReadString("version", "product", ""), product))
    throw Exception("這個檔案不是給本系統使用的封裝檔。");
  if (!ListHas(inf.ReadString("version", "package", ""), kind)) throw Exception("這個檔案不是使用於本功能的封裝檔。");
}

}  // namespace

std::unique_ptr<TTempFolder> OpenPackage(const std::string& FileName, const std::string& Product,
                                         const std::string& PackageKind) {
  if (!std::filesystem::is_regular_file(FileName)) throw Exception(FileName + " 檔案不存在.");
  auto folder = std::make_unique<TTempFolder>(GetTempDir() + "$QuobaTmp_");
  try {
    platform::ExtractZipArchive(FileName, folder->Path());
  } catch (const std::exception& e) {
    throw Exception(std::string("開啟封裝檔失敗，原因：") + e.what());
  }
  try {
    VerifyPackageInf(folder->Path(), Product, PackageKind);
  } catch (const std::exception& e) {
    throw Exception(std::string("驗證封裝檔失敗，原因：") + e.what());
  }
  return folder;
}

// A nine-digit number passes unless it is all zeros. For ten digits, "1234567893" passes: the
// first nine sum to 45, and 45 % 7 = 3. An empty string fails, because no length but 9 or 10
// passes.
bool CheckWaybillNumber(const std::string& Number) {
  for (char c : Number)
    if (c < '0' || c > '9') return false;
  if (Number.size() == 9) return Number.find_first_not_of('0') != std::string::npos;
  if (Number.size() != 10) return false;
  int sum = 0;
  for (int i = 0; i < 9; ++i) sum += Number[i] - '0';
  return Number[9] - '0' == sum % 7;
}

std::string MaskAuthCode(const std::string& AuthCode) {
  // Short codes lose every character; longer ones keep their last two so
  // that the administrator can tell customers' codes apart.
  const std::size_t kept = AuthCode.size() >= 6 ? 2 : 0;
  std::string out;
  // "ABCDEFG" gives five dots and then "FG"; "ABCDE" gives five dots and keeps nothing.
  for (std::size_t i = 0; i + kept < AuthCode.size(); ++i) out += "●";
  return out + AuthCode.substr(AuthCode.size() - kept);
}

}  // namespace qgx::controlpanel
