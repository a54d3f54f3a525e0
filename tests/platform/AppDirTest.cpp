// The program's own path and its program folder.
#include "platform/AppDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qgx::platform {
namespace {

TEST(AppDir, ProgramFolderIsTheExecutablesFolderUnlessQgxAppDirIsSet) {
  const std::string& path = ProgramPath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(ProgramFileName(), "platform_tests");
  // "/platform_tests" is 15 characters: the slash and the 14-character file name.
  EXPECT_EQ(path.substr(path.size() - 15), "/platform_tests");

  unsetenv("QGX_APP_DIR");
  // Unset, the folder is the path minus the file name, with its slash kept.
  EXPECT_EQ(ProgramDir(), path.substr(0, path.size() - 14));
  setenv("QGX_APP_DIR", "/srv/qgx", 1);
  // A set value gets a trailing slash when it lacks one.
  EXPECT_EQ(ProgramDir(), "/srv/qgx/");
  setenv("QGX_APP_DIR", "/srv/qgx/", 1);
  EXPECT_EQ(ProgramDir(), "/srv/qgx/");
  // An empty value counts as unset.
  setenv("QGX_APP_DIR", "", 1);
  EXPECT_EQ(ProgramDir(), path.substr(0, path.size() - 14));
  unsetenv("QGX_APP_DIR");
}

}  // namespace
}  // namespace qgx::platform
