/*
 * Checks WriteFileAtomically: a rewrite replaces the whole content, keeps the permission bits of
 * the file it replaces, and leaves no other file in the folder. A failed write throws
 * std::system_error and leaves the old file, and a folder standing at the target, as they were.
 */
#include "platform/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "support/TempDir.h"

namespace qgx::platform {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(AtomicFile, ReplacesWholeKeepsPermissionsAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  const fs::path file = dir.path() / "QGX_Config.xi";
  WriteFileAtomically(file, "first");
  fs::permissions(file, fs::perms(0640));
  // The length 12 keeps the NUL and the bytes after it, which the char* constructor would cut off.
  WriteFileAtomically(file, std::string("second\0bytes", 12));
  EXPECT_EQ(Read(file), std::string("second\0bytes", 12));
  // The mask leaves bits other than the permissions out of the comparison.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::mask, fs::perms(0640));
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  // One entry, the file itself, shows that no temporary file was left behind.
  EXPECT_EQ(entries, 1);
}

TEST(AtomicFile, AFailureThrowsAndLeavesTheOldFile) {
  test::TempDir dir;
  const fs::path file = dir.path() / "x";
  WriteFileAtomically(file, "old");
  // A folder in the way of the rename: the write fails, the folder and its
  // neighbours stay as they were.
  const fs::path blocked = dir.path() / "blocked";
  fs::create_directory(blocked);
  std::ofstream(blocked / "inside") << "keep";
  EXPECT_THROW(WriteFileAtomically(blocked, "new"), std::system_error);
  EXPECT_TRUE(fs::is_directory(blocked));
  EXPECT_EQ(Read(file), "old");
  // A missing parent folder fails the write too.
  EXPECT_THROW(WriteFileAtomically(dir.path() / "missing" / "x", "new"), std::system_error);
}

}  // namespace
}  // namespace qgx::platform
