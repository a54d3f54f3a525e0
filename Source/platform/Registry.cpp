// Registry: folders named by the lower-cased, encoded key name, with the
// original spelling in ".name"; values in ".values" as records of
// name length, name, type, data length, data (32-bit little-endian counts).
#include "platform/Registry.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/NamedMutex.h"
#include "platform/Text.h"

namespace qgx::platform {
namespace {

namespace fs = std::filesystem;

// Holds the key name as spelled when its folder was made; SubKeyNames returns that text and falls
// back to the encoded folder name when the file is missing or empty.
constexpr const char* kNameFile = ".name";
constexpr const char* kValuesFile = ".values";

// Encoded names never begin with "." (EncodeObjectName escapes a leading one),
// so they cannot clash with the two bookkeeping files or mean "." and "..".
std::string FolderName(std::string_view key_name) { return EncodeObjectName(LowerCase(key_name)); }

// Gives each root its fixed folder name below RootFolder; a value outside the enum lands in the
// HKEY_LOCAL_MACHINE folder.
const char* RootName(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::ClassesRoot: return "HKEY_CLASSES_ROOT";
    case RegistryRoot::CurrentUser: return "HKEY_CURRENT_USER";
    case RegistryRoot::LocalMachine: return "HKEY_LOCAL_MACHINE";
    case RegistryRoot::Users: return "HKEY_USERS";
    case RegistryRoot::CurrentConfig: return "HKEY_CURRENT_CONFIG";
  }
  return "HKEY_LOCAL_MACHINE";
}

// A file that is missing or cannot be opened yields an empty string, so a key without a values
// file simply has no values.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the least significant byte first: 0x01020304 becomes the bytes 04 03 02 01.
void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Callers keep pos at or below in.size(), so the subtraction cannot wrap; on false, pos and v are
// untouched. Bytes pass through unsigned char so that 0x80 and above do not sign-extend.
bool GetU32(std::string_view in, std::size_t& pos, std::uint32_t& v) {
  if (in.size() - pos < 4) return false;
  v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[pos + i])) << (8 * i);
  pos += 4;
  return true;
}

// Same bound check as GetU32: a length running past the end fails before anything is copied.
bool GetBytes(std::string_view in, std::size_t& pos, std::uint32_t n, std::string& out) {
  if (in.size() - pos < n) return false;
  out.assign(in.substr(pos, n));
  pos += n;
  return true;
}

}  // namespace

// Read on every call; an empty QGX_REGISTRY_ROOT counts as unset.
fs::path RegistryKey::RootFolder() {
  const char* env = std::getenv("QGX_REGISTRY_ROOT");
  return (env != nullptr && *env != '\0') ? fs::path(env) : fs::path("/var/lib/qgx/registry");
}

// Without create, the root folder must already exist. Each segment is resolved below the previous
// one, starting at RootFolder()/RootName(root).
std::optional<RegistryKey> RegistryKey::Open(RegistryRoot root, std::string_view path, bool create) {
  fs::path folder = RootFolder() / RootName(root);
  std::error_code ec;
  if (create) {
    fs::create_directories(folder, ec);
    if (ec) return std::nullopt;
  } else if (!fs::is_directory(folder, ec)) {
    return std::nullopt;
  }
  std::size_t start = 0;
  // The <= lets the text after the last backslash count as a segment: "A\B" yields "A", then "B",
  // and ends with start 4 > 3. An empty path yields one empty name, so the key is the root folder
  // itself; doubled backslashes also give empty names, which are skipped.
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    folder /= FolderName(name);
    // Checked first because is_directory follows links and would accept a link to a folder
    // elsewhere.
    if (fs::is_symlink(folder, ec)) return std::nullopt;  // the tree is ours only
    if (fs::is_directory(folder, ec)) continue;
    if (!create) return std::nullopt;
    fs::create_directory(folder, ec);
    if (ec) return std::nullopt;
    // Written only when this call makes the folder, so later opens in other letter case keep the
    // first spelling; if the write fails there is no .name, and SubKeyNames shows the folder name.
    std::ofstream(folder / kNameFile, std::ios::binary) << name;
  }
  return RegistryKey(folder);
}

// Plain files, among them .name and .values, and symbolic links are skipped, so only sub key
// folders are listed.
std::vector<std::string> RegistryKey::SubKeyNames() const {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder_, ec)) {
    if (entry.is_symlink(ec) || !entry.is_directory(ec)) continue;
    std::string name = ReadWhole(entry.path() / kNameFile);
    if (name.empty()) name = entry.path().filename().string();
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return LowerCase(a) < LowerCase(b); });
  return names;
}

// Records come back in file order, which WriteValue keeps by replacing in place and appending new
// names at the end.
std::vector<std::pair<std::string, RegistryValue>> RegistryKey::LoadValues() const {
  const std::string file = ReadWhole(folder_ / kValuesFile);
  std::vector<std::pair<std::string, RegistryValue>> values;
  std::size_t pos = 0;
  while (pos < file.size()) {
    std::uint32_t name_len = 0;
    std::uint32_t data_len = 0;
    std::pair<std::string, RegistryValue> v;
    // A damaged tail is dropped; what came before it is kept.
    if (!GetU32(file, pos, name_len) || !GetBytes(file, pos, name_len, v.first) || !GetU32(file, pos, v.second.type) ||
        !GetU32(file, pos, data_len) || !GetBytes(file, pos, data_len, v.second.data)) {
      break;
    }
    values.push_back(std::move(v));
  }
  return values;
}

// Every change rebuilds the whole file from the list, even when only one value differs.
void RegistryKey::StoreValues(const std::vector<std::pair<std::string, RegistryValue>>& values) {
  std::string file;
  for (const auto& [name, value] : values) {
    PutU32(file, static_cast<std::uint32_t>(name.size()));
    file += name;
    PutU32(file, value.type);
    PutU32(file, static_cast<std::uint32_t>(value.data.size()));
    file += value.data;
  }
  WriteFileAtomically(folder_ / kValuesFile, file);
}

std::vector<std::string> RegistryKey::ValueNames() const {
  std::vector<std::string> names;
  for (auto& v : LoadValues()) names.push_back(std::move(v.first));
  return names;
}

std::optional<RegistryValue> RegistryKey::ReadValue(std::string_view name) const {
  for (auto& v : LoadValues()) {
    if (SameText(v.first, name)) return std::move(v.second);
  }
  return std::nullopt;
}

// Read, change, write back: a replaced value keeps its place and the spelling of its first name,
// since only it->second is assigned.
void RegistryKey::WriteValue(std::string_view name, const RegistryValue& value) {
  auto values = LoadValues();
  auto it = std::find_if(values.begin(), values.end(), [&](const auto& v) { return SameText(v.first, name); });
  if (it != values.end()) {
    it->second = value;
  } else {
    values.emplace_back(std::string(name), value);
  }
  StoreValues(values);
}

// With no match, nothing is written.
bool RegistryKey::DeleteValue(std::string_view name) {
  auto values = LoadValues();
  auto it = std::find_if(values.begin(), values.end(), [&](const auto& v) { return SameText(v.first, name); });
  if (it == values.end()) return false;
  values.erase(it);
  StoreValues(values);
  return true;
}

// symlink_status does not follow links, so a dangling link still counts as present and is removed.
bool RegistryKey::DeleteSubKey(std::string_view name) {
  if (name.empty()) return false;
  const fs::path sub = folder_ / FolderName(name);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(sub, ec))) return false;
  // remove_all removes a symbolic link itself, never what it points to.
  return fs::remove_all(sub, ec) > 0 && !ec;
}

}  // namespace qgx::platform
