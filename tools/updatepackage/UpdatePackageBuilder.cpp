#include "UpdatePackageBuilder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/base/Exception.h"
#include "foundation/programs/QGX_ProgPkg.h"
#include "platform/ZipArchive.h"

namespace qgx::tools {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Exception("Cannot read file \"" + file.string() + "\".");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

std::vector<std::string> PackageFilesOf(const std::string& folder) {
  // The name of an entry is its place below the folder, found lexically:
  // fs::relative would follow a link and name the link's target instead.
  fs::path root(folder);
  if (!root.has_filename()) root = root.parent_path();
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).generic_string();
    if (entry.is_symlink()) throw Exception("\"" + name + "\" is a link; a package holds files only.");
    if (entry.is_directory()) continue;
    if (!entry.is_regular_file()) throw Exception("\"" + name + "\" is no plain file.");
    if (name == kFilesMD5List || name == kFilesMD5Signature || name == kFilesSHA256List ||
        name == kFilesSHA256Signature)
      continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<platform::ZipWriteEntry> UpdatePackageEntries(const std::string& folder, std::string_view privateKeyPem) {
  const std::vector<std::string> names = PackageFilesOf(folder);
  // With the byte-order mark the gateway reads the list as UTF-8; without
  // one it reads it in the system's code page and misses every file whose
  // name is not ASCII.
  const std::string list = "\xEF\xBB\xBF" + MakeFilesMD5Text(folder, names);
  const std::string sha256List = MakeFilesSHA256Text(folder, names);
  std::vector<platform::ZipWriteEntry> entries;
  entries.push_back({kFilesMD5List, list, 0100644});
  entries.push_back({kFilesMD5Signature, MakeFilesMD5SignatureText(privateKeyPem, list), 0100644});
  entries.push_back({kFilesSHA256List, sha256List, 0100644});
  entries.push_back({kFilesSHA256Signature, MakeFilesMD5SignatureText(privateKeyPem, sha256List), 0100644});
  for (const auto& name : names) {
    const fs::path file = fs::path(folder) / name;
    const bool program = (fs::status(file).permissions() & fs::perms::owner_exec) != fs::perms::none;
    entries.push_back({name, ReadBytes(file), program ? 0100755u : 0100644u});
  }
  return entries;
}

void BuildUpdatePackage(const std::string& folder, std::string_view privateKeyPem, const std::string& packageFile) {
  platform::WriteZipArchive(packageFile, UpdatePackageEntries(folder, privateKeyPem));
}

}  // namespace qgx::tools
