/*
 * Tests the file-backed registry, whose trees live under the folder named by QGX_REGISTRY_ROOT;
 * each test gets a fresh temporary folder for it. RegistryKey::Open, with a create flag, gives
 * keys that read, write and delete values and sub keys. The cases cover case-insensitive lookup
 * that keeps first spellings, deleting values and whole sub trees, names that must stay inside the
 * root folder, and a damaged .values file that still gives back the records before the damage.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/TempDir.h"

namespace qgx::platform {
namespace {

namespace fs = std::filesystem;

class RegistryTest : public ::testing::Test {
 protected:
  // The variable must be set before any Open, so that every key the test makes lands in its own
  // temporary folder.
  void SetUp() override { setenv("QGX_REGISTRY_ROOT", (dir_.path() / "reg").c_str(), 1); }
  void TearDown() override { unsetenv("QGX_REGISTRY_ROOT"); }
  test::TempDir dir_{"qgx_registry"};
};

// Wraps text as a registry value whose numeric type code is String.
RegistryValue Str(const std::string& s) { return {static_cast<std::uint32_t>(RegistryType::String), s}; }

TEST_F(RegistryTest, KeysAndValuesAreFoundIgnoringCaseAndKeepTheirSpelling) {
  // Without create, opening a missing key gives an empty result and makes nothing.
  EXPECT_FALSE(RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\X", false));
  // Leading, trailing and doubled backslashes are tolerated; this names the same key as
  // "Software\\X", as the reopen below confirms.
  auto key = RegistryKey::Open(RegistryRoot::CurrentUser, "\\Software\\\\X\\", true);
  ASSERT_TRUE(key);
  key->WriteValue("Port", Str("8800"));
  key->WriteValue("Name", Str("閘道"));
  key->WriteValue("port", Str("8801"));  // replaces, keeps the first spelling and place
  RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\X\\Sub B", true);
  RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\X\\a", true);

  auto again = RegistryKey::Open(RegistryRoot::CurrentUser, "SOFTWARE\\x", false);
  ASSERT_TRUE(again);
  // Value names come back in insertion order with their first spelling. Sub keys come back as "a"
  // then "Sub B", which is neither creation order nor byte order.
  EXPECT_EQ(again->ValueNames(), (std::vector<std::string>{"Port", "Name"}));
  EXPECT_EQ(again->ReadValue("PORT")->data, "8801");
  EXPECT_EQ(again->ReadValue("Name")->data, "閘道");
  EXPECT_FALSE(again->ReadValue("missing"));
  EXPECT_EQ(again->SubKeyNames(), (std::vector<std::string>{"a", "Sub B"}));
  // Root keys are separate trees.
  EXPECT_FALSE(RegistryKey::Open(RegistryRoot::LocalMachine, "Software\\X", false));
}

TEST_F(RegistryTest, DeletingValuesAndWholeSubTrees) {
  auto key = RegistryKey::Open(RegistryRoot::LocalMachine, "A", true);
  // Binary data with an embedded zero byte must round-trip whole, two bytes long.
  key->WriteValue("v", {static_cast<std::uint32_t>(RegistryType::Binary), std::string("\0\xff", 2)});
  RegistryKey::Open(RegistryRoot::LocalMachine, "A\\B\\C", true)->WriteValue("x", Str("1"));
  EXPECT_EQ(key->ReadValue("v")->data, std::string("\0\xff", 2));
  // Deletion matches names case-insensitively, and it returns false once there is nothing left to
  // delete.
  EXPECT_TRUE(key->DeleteValue("V"));
  EXPECT_FALSE(key->DeleteValue("V"));
  // Deleting B also removes its sub key C and the value inside C.
  EXPECT_TRUE(key->DeleteSubKey("b"));
  EXPECT_FALSE(RegistryKey::Open(RegistryRoot::LocalMachine, "A\\B", false));
  EXPECT_FALSE(key->DeleteSubKey("b"));
}

TEST_F(RegistryTest, NoNameReachesOutsideTheRootFolder) {
  // Each name tries to climb out with dots or an absolute path, in both separator styles.
  for (const char* path : {"..\\..\\escape", "../../escape", "/etc/escape", ".\\x"}) {
    SCOPED_TRACE(path);
    auto key = RegistryKey::Open(RegistryRoot::CurrentUser, path, true);
    ASSERT_TRUE(key);
    // A value named ".." must not act as a path step either.
    key->WriteValue("..", Str("v"));
    const fs::path folder = fs::weakly_canonical(key->folder());
    const fs::path root = fs::weakly_canonical(dir_.path() / "reg");
    // rfind at position 0 checks that the key's folder starts with the registry root.
    EXPECT_EQ(folder.string().rfind(root.string(), 0), 0u) << folder;
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "escape"));
}

TEST_F(RegistryTest, ADamagedValueFileKeepsWhatPrecedesTheDamage) {
  auto key = RegistryKey::Open(RegistryRoot::CurrentUser, "D", true);
  key->WriteValue("a", Str("1"));
  key->WriteValue("b", Str("2"));
  const fs::path file = key->folder() / ".values";
  const auto size = fs::file_size(file);
  // Cutting off the last byte damages b's record, yet a, written before it, must still be read.
  fs::resize_file(file, size - 1);
  EXPECT_EQ(key->ValueNames(), std::vector<std::string>{"a"});
  // Replaces the file with four bytes that form no valid record, so no names come back.
  std::ofstream(file, std::ios::binary) << "\xff\xff\xff\xff";
  EXPECT_TRUE(key->ValueNames().empty());
}

}  // namespace
}  // namespace qgx::platform
