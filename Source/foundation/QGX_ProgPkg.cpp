// The check is ordered so that nothing of the package is trusted before the
// signature over its file list holds: the list is parsed only after that,
// and a file counts as present only when the extraction wrote it (so a name
// in the list with ".." or a folder's name is simply missing).
#include "foundation/QGX_ProgPkg.h"

#include <exception>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "foundation/Base64.h"
#include "foundation/Ed25519.h"
#include "foundation/Exception.h"
#include "foundation/FileExt.h"
#include "foundation/MD5.h"
#include "platform/CodePage.h"
#include "platform/Text.h"
#include "platform/ZipArchive.h"

namespace qgx {
namespace {

std::string ReadBytes(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw Exception("Cannot read file \"" + fileName + "\".");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The list as UTF-8: a byte-order mark says its encoding, none means the
// system's code page.
std::string ListText(const std::string& bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return bytes.substr(3);
  if (bytes.starts_with("\xFF\xFE")) {
    std::u16string wide;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return platform::Utf16ToUtf8(wide);
  }
  return platform::AnsiToUtf8(bytes);
}

struct ListLine {
  std::string name;
  std::string digest;
};

// The "name=value" lines, split at the first "="; empty lines are skipped.
std::vector<ListLine> ParseList(const std::string& text) {
  std::vector<ListLine> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    if (line.empty()) continue;
    const std::size_t eq = line.find('=');
    lines.push_back(eq == std::string::npos ? ListLine{line, ""} : ListLine{line.substr(0, eq), line.substr(eq + 1)});
  }
  return lines;
}

void CheckPackage(const std::string& PackageFile, const std::string& folder, const std::string& PublicKey) {
  const std::vector<std::string> extracted = platform::ExtractZipArchive(PackageFile, folder);
  const std::set<std::string> present(extracted.begin(), extracted.end());

  if (!present.contains(kFilesMD5List)) throw Exception("檔案 " + folder + kFilesMD5List + " 不存在.");
  if (!present.contains(kUpdaterProgram))
    throw Exception("檔案 " + folder + kUpdaterProgram + " 不存在.");
  if (!present.contains(kFilesMD5Signature)) throw Exception("檔案 " + folder + kFilesMD5Signature + " 不存在.");

  const std::string listBytes = ReadBytes(folder + kFilesMD5List);
  const std::string signature = Base64DecodeStream(ReadBytes(folder + kFilesMD5Signature));
  if (!Ed25519Verify(PublicKey, listBytes, signature))
    throw Exception(std::string("封裝檔簽章不正確，") + kFilesMD5List + " 簽章驗證失敗.");

  const std::vector<ListLine> lines = ParseList(ListText(listBytes));
  // A name's digest is that of its first line; names meet without letter case.
  std::map<std::string, std::string> firstDigest;
  std::set<std::string> listed;
  for (const auto& line : lines) {
    firstDigest.emplace(platform::UpperCase(line.name), line.digest);
    listed.insert(line.name);
  }
  for (const auto& line : lines) {
    if (!present.contains(line.name)) throw Exception("檔案 " + folder + line.name + "不存在.");
    if (MD5DigestToHex(MD5OfFile(folder + line.name)) != firstDigest.at(platform::UpperCase(line.name)))
      throw Exception("封裝檔內容不正確，" + line.name + " MD5 驗證失敗.");
  }
  for (const auto& name : extracted) {
    if (name == kFilesMD5List || name == kFilesMD5Signature || listed.contains(name)) continue;
    throw Exception("封裝檔內容不正確，" + name + " 不在 " + kFilesMD5List + " 之中.");
  }
}

}  // namespace

std::string MakeFilesMD5Text(const std::string& folder, const std::vector<std::string>& names) {
  const std::string root = AddTrailingDelimiter(folder);
  std::string text;
  for (const auto& name : names) text += name + "=" + MD5DigestToHex(MD5OfFile(root + name)) + "\n";
  return text;
}

std::string MakeFilesMD5SignatureText(std::string_view privateKeyPem, std::string_view filesMD5Text) {
  return Base64EncodeStream(Ed25519Sign(privateKeyPem, filesMD5Text)) + "\n";
}

void VerifyUpdatePackage(const std::string& PackageFile, const std::string& Folder, const std::string& PublicKey) {
  const std::string folder = AddTrailingDelimiter(Folder);
  try {
    CheckPackage(PackageFile, folder, PublicKey);
  } catch (const std::exception& e) {
    throw Exception(std::string("開啟封裝檔失敗，原因：") + e.what());
  }
}

}  // namespace qgx
