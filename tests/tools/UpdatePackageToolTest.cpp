#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "foundation/base/Exception.h"
#include "foundation/crypto/Ed25519.h"
#include "foundation/programs/ProcUtils.h"
#include "foundation/programs/QGX_ProgPkg.h"
#include "foundation/settings/QGX_Common.h"
#include "foundation/settings/XmlIni.h"
#include "support/ProgramFolder.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace qgx {
namespace {

namespace fs = std::filesystem;

int RunTool(const std::string& arguments, std::vector<std::string>* output = nullptr) {
  return RunApp(std::string("\"") + QGX_MAKE_UPDATE_PACKAGE + "\" " + arguments, false, 60000, output);
}

class UpdatePackageToolTest : public ::testing::Test {
 protected:
  UpdatePackageToolTest() {
    std::ofstream(dir_ / "key.pem") << Ed25519GeneratePrivateKeyPem();
    fs::create_directories(dir_.path() / "staging/Data");
    std::ofstream(dir_ / "staging/QGX_Updater") << "updater";
    std::ofstream(dir_ / "staging/QGX_SERVICE") << "service";
    fs::permissions(dir_.path() / "staging/QGX_Updater", fs::perms::owner_exec, fs::perm_options::add);
  }
  void Pad(std::size_t size) {
    std::mt19937 random(3);
    std::string padding(size, '\0');
    for (char& c : padding) c = static_cast<char>(random());
    std::ofstream(dir_ / "staging/Data/padding.bin", std::ios::binary) << padding;
  }

  test::TempDir dir_{"qgx_package_tool"};
};

TEST_F(UpdatePackageToolTest, BuildsAPackageThatTheGatewayAccepts) {
  Pad(static_cast<std::size_t>(kMinUpdatePackageSize));
  // A name that is not ASCII: without a byte-order mark on FilesMD5.txt the
  // gateway read it in the system's code page and missed the file.
  std::ofstream(dir_ / "staging/Data/說明.txt") << "readme";
  std::vector<std::string> lines;
  ASSERT_EQ(RunTool("--public-key \"" + (dir_ / "key.pem") + "\"", &lines), 0);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(
      RunTool("--key \"" + (dir_ / "key.pem") + "\" \"" + (dir_ / "staging") + "\" \"" + (dir_ / "package.zip") + "\""),
      0);
  EXPECT_GE(static_cast<std::int64_t>(fs::file_size(dir_.path() / "package.zip")), kMinUpdatePackageSize);

  fs::create_directory(dir_.path() / "out");
  VerifyUpdatePackage(dir_ / "package.zip", dir_ / "out", lines[0]);
  EXPECT_TRUE(fs::exists(dir_.path() / "out/Data/padding.bin"));
  EXPECT_TRUE(fs::exists(dir_.path() / "out/Data/說明.txt"));
  EXPECT_NE(fs::status(dir_.path() / "out/QGX_Updater").permissions() & fs::perms::owner_exec, fs::perms::none);
  // Signed by another key, the same package is refused.
  fs::remove_all(dir_.path() / "out");
  fs::create_directory(dir_.path() / "out");
  EXPECT_THROW(
      VerifyUpdatePackage(dir_ / "package.zip", dir_ / "out", Ed25519PublicKeyText(Ed25519GeneratePrivateKeyPem())),
      Exception);
}

TEST_F(UpdatePackageToolTest, RefusesLinksAndPackagesTheGatewayWouldRefuse) {
  const std::string build =
      "--key \"" + (dir_ / "key.pem") + "\" \"" + (dir_ / "staging") + "\" \"" + (dir_ / "package.zip") + "\"";
  Pad(1000);  // too small
  EXPECT_EQ(RunTool(build), 1);
  EXPECT_FALSE(fs::exists(dir_.path() / "package.zip"));

  Pad(static_cast<std::size_t>(kMinUpdatePackageSize));
  // A link is named by its entry in the folder, not by where it points.
  fs::create_symlink("/etc/passwd", dir_.path() / "staging/Data/link");
  std::vector<std::string> lines;
  EXPECT_EQ(RunTool(build, &lines), 1);
  ASSERT_FALSE(lines.empty());
  EXPECT_THAT(lines.back(), ::testing::HasSubstr("\"Data/link\" is a link"));
  fs::remove(dir_.path() / "staging/Data/link");
  fs::remove(dir_.path() / "staging/QGX_SERVICE");
  EXPECT_EQ(RunTool(build), 1);
  EXPECT_EQ(RunTool("--key only-one-argument"), 2);
}

TEST_F(UpdatePackageToolTest, AMissingUpdaterIsNamedWithTheFolderLookedIn) {
  Pad(static_cast<std::size_t>(kMinUpdatePackageSize));
  fs::remove(dir_.path() / "staging/QGX_Updater");
  std::vector<std::string> lines;
  EXPECT_EQ(
      RunTool("--key \"" + (dir_ / "key.pem") + "\" \"" + (dir_ / "staging") + "\" \"" + (dir_ / "package.zip") + "\"",
              &lines),
      1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], ::testing::HasSubstr("the folder " + (dir_ / "staging") + " has no QGX_Updater ("));
  EXPECT_FALSE(fs::exists(dir_.path() / "package.zip"));
}

// A staged QGX_SERVICE without a version record makes a package no gateway
// takes: the tool says so and builds it; one with a record builds in silence.
TEST_F(UpdatePackageToolTest, WarnsWhenTheStagedGatewayCarriesNoVersionRecord) {
  Pad(static_cast<std::size_t>(kMinUpdatePackageSize));
  std::ofstream(dir_ / "staging/QGX_SERVICE", std::ios::trunc) << "x";
  const std::string build =
      "--key \"" + (dir_ / "key.pem") + "\" \"" + (dir_ / "staging") + "\" \"" + (dir_ / "package.zip") + "\"";
  std::vector<std::string> lines;
  ASSERT_EQ(RunTool(build, &lines), 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0],
              ::testing::HasSubstr("warning: " + (dir_ / "staging/QGX_SERVICE") + " carries no version record"));
  EXPECT_TRUE(fs::exists(dir_.path() / "package.zip"));

  fs::copy_file(QGX_CHILD_PROBE, dir_.path() / "staging/QGX_SERVICE", fs::copy_options::overwrite_existing);
  lines.clear();
  ASSERT_EQ(RunTool(build, &lines), 0);
  EXPECT_TRUE(lines.empty()) << lines.front();
}

// The administrator's way to the publisher's key: written into the folder's
// settings under the folder's own settings key, with the other keys kept.
TEST_F(UpdatePackageToolTest, SetPublicKeyWritesTheSettingIntoTheProgramFolder) {
  const std::string folder = dir_ / "app";
  test::LayOutProgramFolder(folder);
  std::ofstream(folder + "/Data/QGX_Settings.key") << "the folder's own key\n";
  const std::string key = Ed25519PublicKeyText(Ed25519GeneratePrivateKeyPem());
  {
    const test::ScopedEnv app("QGX_APP_DIR", folder);
    test::SetAdminSettings({{"QGXPort", "9123"}});
  }
  {
    const test::ScopedEnv elsewhere("QGX_APP_DIR", dir_ / "staging");  // the argument names the folder
    std::vector<std::string> lines;
    ASSERT_EQ(RunTool("--set-public-key " + key + " \"" + folder + "\"", &lines), 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], ::testing::HasSubstr("Admin.UpdatePublicKey set in " + folder + "/Data/QGX_Config.xi"));
  }
  const test::ScopedEnv app("QGX_APP_DIR", folder);
  TXmlIni settings;
  LoadConfigFile(settings);
  EXPECT_EQ(settings.ReadString("Admin", "UpdatePublicKey", ""), key);
  EXPECT_EQ(settings.ReadInteger("Admin", "QGXPort", 0), 9123);
  EXPECT_FALSE(fs::exists(dir_.path() / "staging/Data/QGX_Config.xi"));

  // Neither a text that is no key nor a folder that is no program folder is taken.
  EXPECT_EQ(RunTool("--set-public-key not-a-key \"" + folder + "\""), 1);
  EXPECT_EQ(RunTool("--set-public-key " + key + " \"" + (dir_ / "staging") + "\""), 1);
  EXPECT_EQ(RunTool("--set-public-key " + key), 2);
  LoadConfigFile(settings);
  EXPECT_EQ(settings.ReadString("Admin", "UpdatePublicKey", ""), key);
}

}  // namespace
}  // namespace qgx
