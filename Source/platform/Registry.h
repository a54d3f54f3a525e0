// Registry: a tree of named keys holding named, typed values, kept in files
// under one folder (QGX_REGISTRY_ROOT, or /var/lib/qgx/registry when that is
// not set), in place of the Windows registry.
//
// Each root key is a sub folder, each key a folder below it; a key's values
// live in one file of its folder that is replaced whole on every change. Key
// and value names compare ignoring the case of A-Z, and keep the spelling
// they were created with. No name can reach outside the root folder: every
// name is encoded into one file name.
//
// There is no locking: concurrent writers of one key may undo each other's
// changes, but a reader never sees a half-written value file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qgx::platform {

enum class RegistryRoot { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

// Value types, numbered as the Windows registry numbers them.
enum class RegistryType : std::uint32_t {
  None = 0,
  String = 1,        // data: UTF-8 text
  ExpandString = 2,  // data: UTF-8 text
  Binary = 3,        // data: the bytes
  DWord = 4,         // data: 4 bytes, little-endian
  MultiString = 7,
  QWord = 11,
};

struct RegistryValue {
  std::uint32_t type = static_cast<std::uint32_t>(RegistryType::None);
  std::string data;
};

class RegistryKey {
 public:
  // Opens the key at `path` (names separated by "\", empty names skipped)
  // under `root`. With `create`, missing keys are created; otherwise a missing
  // key gives nullopt. Also nullopt when the key's folder cannot be made.
  static std::optional<RegistryKey> Open(RegistryRoot root, std::string_view path, bool create);

  // Names of the direct sub keys, sorted ignoring case.
  std::vector<std::string> SubKeyNames() const;
  // Names of the values, in the order they were first written.
  std::vector<std::string> ValueNames() const;
  std::optional<RegistryValue> ReadValue(std::string_view name) const;
  // Creates or replaces a value. Throws std::system_error when the file cannot be written.
  void WriteValue(std::string_view name, const RegistryValue& value);
  // False when there was no such value.
  bool DeleteValue(std::string_view name);
  // Deletes a sub key with everything below it; false when there was none.
  bool DeleteSubKey(std::string_view name);

  const std::filesystem::path& folder() const { return folder_; }

  static std::filesystem::path RootFolder();

 private:
  explicit RegistryKey(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::vector<std::pair<std::string, RegistryValue>> LoadValues() const;
  void StoreValues(const std::vector<std::pair<std::string, RegistryValue>>& values);

  std::filesystem::path folder_;
};

}  // namespace qgx::platform
