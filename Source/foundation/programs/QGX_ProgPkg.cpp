// The check is ordered so that nothing of the package is trusted, or even
// written to disk, before the signatures over its two file lists hold: the
// lists are read from the archive into memory first, and only the files they
// name are extracted. A file counts as present only when the extraction
// wrote it (so a name in the list with ".." or a folder's name is simply
// missing).
#include "foundation/programs/QGX_ProgPkg.h"

#include <cstdint>
#include <exception>
#include <map>
#include <set>

#include "foundation/base/Exception.h"
#include "foundation/base/FileExt.h"
#include "foundation/crypto/Base64.h"
#include "foundation/crypto/Ed25519.h"
#include "foundation/crypto/MD5.h"
#include "foundation/crypto/SHA256.h"
#include "platform/CodePage.h"
#include "platform/Text.h"
#include "platform/ZipArchive.h"

namespace qgx {
namespace {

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

// The largest list or signature read into memory.
constexpr std::uint64_t kListMaxBytes = std::uint64_t{4} << 20;

bool IsListFile(const std::string& name) {
  return name == kFilesMD5List || name == kFilesMD5Signature || name == kFilesSHA256List ||
         name == kFilesSHA256Signature;
}

// A list as stored in the archive, once its signature has held.
std::string SignedList(const std::string& PackageFile, const char* list, const char* signatureFile,
                       const std::string& PublicKey) {
  const std::string bytes = platform::ReadZipEntry(PackageFile, list, kListMaxBytes);
  const std::string signature = Base64DecodeStream(platform::ReadZipEntry(PackageFile, signatureFile, kListMaxBytes));
  if (!Ed25519Verify(PublicKey, bytes, signature))
    throw Exception(std::string("封裝檔簽章不正確，") + list + " 簽章驗證失敗.");
  return bytes;
}

// A name's digest is that of its first line; names meet without letter case.
std::map<std::string, std::string> FirstDigests(const std::vector<ListLine>& lines) {
  std::map<std::string, std::string> first;
  for (const auto& line : lines) first.emplace(platform::UpperCase(line.name), line.digest);
  return first;
}

void CheckPackage(const std::string& PackageFile, const std::string& folder, const std::string& PublicKey) {
  const std::vector<std::string> stored = platform::ZipEntryNames(PackageFile);
  const std::set<std::string> storedSet(stored.begin(), stored.end());
  for (const char* required :
       {kFilesMD5List, kUpdaterProgram, kFilesMD5Signature, kFilesSHA256List, kFilesSHA256Signature}) {
    if (!storedSet.contains(required)) throw Exception("檔案 " + folder + required + " 不存在.");
  }

  const std::vector<ListLine> lines =
      ParseList(ListText(SignedList(PackageFile, kFilesMD5List, kFilesMD5Signature, PublicKey)));
  const std::map<std::string, std::string> md5Of = FirstDigests(lines);
  // The SHA-256 list is UTF-8 whatever the code page (a byte-order mark allowed).
  std::string sha256Text = SignedList(PackageFile, kFilesSHA256List, kFilesSHA256Signature, PublicKey);
  if (sha256Text.starts_with("\xEF\xBB\xBF")) sha256Text.erase(0, 3);
  const std::map<std::string, std::string> sha256Of = FirstDigests(ParseList(sha256Text));
  std::set<std::string> listed;
  for (const auto& line : lines) listed.insert(line.name);

  platform::ZipExtractLimits limits;
  limits.maxTotalBytes = kMaxUpdatePackageUnpackedSize;
  const std::vector<std::string> extracted = platform::ExtractZipArchive(
      PackageFile, folder, limits, [&](const std::string& name) { return IsListFile(name) || listed.contains(name); });
  const std::set<std::string> present(extracted.begin(), extracted.end());

  for (const auto& name : stored) {
    if (name.ends_with('/') || IsListFile(name) || listed.contains(name)) continue;
    throw Exception("封裝檔內容不正確，" + name + " 不在 " + kFilesMD5List + " 之中.");
  }
  if (!present.contains(kUpdaterProgram)) throw Exception("檔案 " + folder + kUpdaterProgram + " 不存在.");
  for (const auto& line : lines) {
    if (!present.contains(line.name)) throw Exception("檔案 " + folder + line.name + "不存在.");
    const std::string key = platform::UpperCase(line.name);
    if (MD5DigestToHex(MD5OfFile(folder + line.name)) != md5Of.at(key))
      throw Exception("封裝檔內容不正確，" + line.name + " MD5 驗證失敗.");
    const auto sha256 = sha256Of.find(key);
    if (sha256 == sha256Of.end() || SHA256HexOfFile(folder + line.name) != sha256->second)
      throw Exception("封裝檔內容不正確，" + line.name + " SHA-256 驗證失敗.");
  }
}

}  // namespace

std::string MakeFilesMD5Text(const std::string& folder, const std::vector<std::string>& names) {
  const std::string root = AddTrailingDelimiter(folder);
  std::string text;
  for (const auto& name : names) text += name + "=" + MD5DigestToHex(MD5OfFile(root + name)) + "\n";
  return text;
}

std::string MakeFilesSHA256Text(const std::string& folder, const std::vector<std::string>& names) {
  const std::string root = AddTrailingDelimiter(folder);
  std::string text;
  for (const auto& name : names) text += name + "=" + SHA256HexOfFile(root + name) + "\n";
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
