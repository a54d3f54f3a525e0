/*
 * RenameNoReplace moves a file only onto a free name and reports through its returned error_code,
 * not an exception. It gives 0 on success, EEXIST when a file or an empty folder holds the name,
 * and ENOENT for a missing source. A failed call leaves source and target as they were.
 */
#include "platform/FileRename.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "support/FileText.h"
#include "support/TempDir.h"

namespace qgx::platform {
namespace {

namespace fs = std::filesystem;
using qgx::test::ReadFile;
using qgx::test::WriteFile;

TEST(FileRename, RenamesOnlyOntoAFreeName) {
  struct Case {
    const char* what;
    void (*prepare)(const fs::path& to);  // what stands under the target name
    int error;
  };
  const Case cases[] = {
      {"free name", [](const fs::path&) {}, 0},
      {"a file", [](const fs::path& to) { WriteFile(to, "kept"); }, EEXIST},
      {"an empty folder", [](const fs::path& to) { fs::create_directory(to); }, EEXIST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder for each case, so that no earlier case's file holds the name.
    qgx::test::TempDir dir;
    const fs::path from = dir.path() / "from", to = dir.path() / "to";
    WriteFile(from, "moved");
    c.prepare(to);
    const std::error_code ec = RenameNoReplace(from, to);
    EXPECT_EQ(ec.value(), c.error) << ec.message();
    if (c.error == 0) {
      EXPECT_FALSE(fs::exists(from));
      EXPECT_EQ(ReadFile(to), "moved");
    } else {
      EXPECT_EQ(ReadFile(from), "moved");
      EXPECT_TRUE(fs::exists(to));
      // Only the file case has content to compare.
      if (fs::is_regular_file(to)) {
        EXPECT_EQ(ReadFile(to), "kept");
      }
    }
  }
  qgx::test::TempDir dir;
  EXPECT_EQ(RenameNoReplace(dir.path() / "missing", dir.path() / "to").value(), ENOENT);
  // The failed call must not create the target.
  EXPECT_FALSE(fs::exists(dir.path() / "to"));
}

}  // namespace
}  // namespace qgx::platform
