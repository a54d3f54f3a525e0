#include "foundation/programs/QGX_ProgPkg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "foundation/base/Exception.h"
#include "foundation/crypto/Ed25519.h"
#include "platform/CodePage.h"
#include "platform/ZipArchive.h"
#include "support/TempDir.h"

namespace qgx {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A package of files as given, with the list as given (and the SHA-256 list
// of the files as the builder writes it, unless one is given), both signed
// with key.
class ProgPkgTest : public ::testing::Test {
 protected:
  void Write(const std::string& list, const std::vector<platform::ZipWriteEntry>& files,
             std::optional<std::string> sha256List = std::nullopt, const std::string& sha256Key = "") {
    if (!sha256List) sha256List = ListOf(files, MakeFilesSHA256Text);
    const std::string& shaKey = sha256Key.empty() ? key_ : sha256Key;
    std::vector<platform::ZipWriteEntry> entries = {
        {kFilesMD5List, list, 0100644},
        {kFilesMD5Signature, MakeFilesMD5SignatureText(key_, list), 0100644},
        {kFilesSHA256List, *sha256List, 0100644},
        {kFilesSHA256Signature, MakeFilesMD5SignatureText(shaKey, *sha256List), 0100644},
        {kUpdaterProgram, "updater", 0100755}};
    entries.insert(entries.end(), files.begin(), files.end());
    platform::WriteZipArchive(dir_ / "package.zip", entries);
  }
  // The list of these files as the builder writes it (from a folder holding them).
  using ListMaker = std::string (*)(const std::string&, const std::vector<std::string>&);
  std::string ListOf(const std::vector<platform::ZipWriteEntry>& files, ListMaker make = MakeFilesMD5Text) {
    test::TempDir source("qgx_source");
    std::vector<std::string> names = {kUpdaterProgram};
    std::ofstream(source / kUpdaterProgram) << "updater";
    for (const auto& f : files) {
      fs::create_directories((source.path() / f.name).parent_path());
      std::ofstream(source / f.name, std::ios::binary) << f.data;
      names.push_back(f.name);
    }
    return make(source.path().string(), names);
  }
  bool OutIsEmpty() const { return fs::is_empty(dir_.path() / "out"); }
  std::string Verify() {
    fs::create_directories(dir_ / "out");
    try {
      VerifyUpdatePackage(dir_ / "package.zip", dir_ / "out", Ed25519PublicKeyText(key_));
      return "";
    } catch (const Exception& e) {
      return e.what();
    }
  }

  test::TempDir dir_{"qgx_progpkg"};
  std::string key_ = Ed25519GeneratePrivateKeyPem();
};

TEST_F(ProgPkgTest, ListLinesAreNameEqualsLowerCaseDigest) {
  const std::vector<platform::ZipWriteEntry> files = {{"Data/a.txt", "a", 0100644}};
  const std::string list = ListOf(files);
  EXPECT_THAT(list, ::testing::MatchesRegex("QGX_Updater=[0-9a-f]{32}\nData/a.txt=0cc175b9c0f1b6a831c399e269772661\n"));
  Write(list, files);
  EXPECT_EQ(Verify(), "");
  EXPECT_TRUE(fs::exists(dir_.path() / "out/Data/a.txt"));
}

TEST_F(ProgPkgTest, ListsInTheCodePageOrWithAByteOrderMarkAndWindowsLineEnds) {
  const std::string name = "Data/說明.txt";
  const std::vector<platform::ZipWriteEntry> files = {{name, "readme", 0100644}};
  std::string list = ListOf(files);
  std::string crlf;
  for (char c : list) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& variant : {platform::Utf8ToAnsi(crlf), "\xEF\xBB\xBF" + list}) {
    Write(variant, files);
    fs::remove_all(dir_ / "out");
    EXPECT_EQ(Verify(), "");
  }
}

TEST_F(ProgPkgTest, FirstLineOfANameHoldsItsDigestWhateverTheLetterCase) {
  const std::vector<platform::ZipWriteEntry> files = {{"a.txt", "a", 0100644}, {"A.TXT", "a", 0100644}};
  const std::string list = ListOf(files);
  // A later line of the same name (in any case) with another digest counts
  // for nothing; an earlier one decides.
  Write(list + "A.txt=00000000000000000000000000000000\n" + "a.txt=00000000000000000000000000000000\n", files);
  EXPECT_THAT(Verify(), HasSubstr("A.txt不存在."));  // listed, and no such file
  fs::remove_all(dir_ / "out");
  Write(list + "a.txt=00000000000000000000000000000000\n", files);
  EXPECT_EQ(Verify(), "");
  fs::remove_all(dir_ / "out");
  Write("a.TXT=00000000000000000000000000000000\n" + list, {{"a.TXT", "a", 0100644}, files[0], files[1]});
  EXPECT_EQ(Verify(), "開啟封裝檔失敗，原因：封裝檔內容不正確，a.TXT MD5 驗證失敗.");
}

// Every file is bound by its SHA-256 as well: a file whose MD5 matches but
// whose SHA-256 does not (as after an MD5 collision) is refused, and so is
// a file the SHA-256 list leaves out.
TEST_F(ProgPkgTest, EachFileMustMatchItsSHA256Too) {
  const std::vector<platform::ZipWriteEntry> files = {{"Data/a.txt", "a", 0100644}};
  const std::string list = ListOf(files);
  const std::string sha256 = ListOf(files, MakeFilesSHA256Text);
  EXPECT_THAT(
      sha256,
      ::testing::MatchesRegex(
          "QGX_Updater=[0-9a-f]{64}\nData/a.txt=ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb\n"));
  std::string other = sha256;
  other.replace(other.find("ca97"), 4, "0000");
  Write(list, files, other);
  EXPECT_EQ(Verify(), "開啟封裝檔失敗，原因：封裝檔內容不正確，Data/a.txt SHA-256 驗證失敗.");
  fs::remove_all(dir_ / "out");
  Write(list, files, sha256.substr(0, sha256.find("Data/")));
  EXPECT_EQ(Verify(), "開啟封裝檔失敗，原因：封裝檔內容不正確，Data/a.txt SHA-256 驗證失敗.");
}

// Nothing is written before both signatures hold, and what the list does not
// name is never extracted.
TEST_F(ProgPkgTest, NothingIsExtractedBeforeTheSignaturesHoldAndNothingUnlisted) {
  const std::vector<platform::ZipWriteEntry> files = {{"Data/a.txt", "a", 0100644}};
  const std::string list = ListOf(files);
  const std::string otherKey = Ed25519GeneratePrivateKeyPem();
  Write(list, files, std::nullopt, otherKey);
  EXPECT_EQ(Verify(), "開啟封裝檔失敗，原因：封裝檔簽章不正確，FilesSHA256.txt 簽章驗證失敗.");
  EXPECT_TRUE(OutIsEmpty());

  fs::remove_all(dir_ / "out");
  platform::WriteZipArchive(dir_ / "package.zip", {{kFilesMD5List, list, 0100644},
                                                   {kFilesMD5Signature, "AAAA", 0100644},
                                                   {kFilesSHA256List, list, 0100644},
                                                   {kFilesSHA256Signature, "AAAA", 0100644},
                                                   {kUpdaterProgram, "updater", 0100755}});
  EXPECT_EQ(Verify(), "開啟封裝檔失敗，原因：封裝檔簽章不正確，FilesMD5.txt 簽章驗證失敗.");
  EXPECT_TRUE(OutIsEmpty());

  fs::remove_all(dir_ / "out");
  std::vector<platform::ZipWriteEntry> withExtra = files;
  withExtra.push_back({"extra.sh", "#!/bin/sh", 0100755});
  Write(list, withExtra);
  EXPECT_EQ(Verify(), "開啟封裝檔失敗，原因：封裝檔內容不正確，extra.sh 不在 FilesMD5.txt 之中.");
  EXPECT_FALSE(fs::exists(dir_.path() / "out/extra.sh"));
  EXPECT_TRUE(fs::exists(dir_.path() / "out/Data/a.txt"));
}

// Sets what the entry name of the archive declares as its unpacked size,
// in its local header and in the central directory (a package that claims
// gigabytes need not be made that big).
void DeclareSize(const std::string& archive, const std::string& name, std::uint32_t size) {
  std::fstream zip(archive, std::ios::in | std::ios::out | std::ios::binary);
  std::ostringstream read;
  read << zip.rdbuf();
  std::string bytes = read.str();
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                                                << 8);
  };
  const auto put32 = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(size >> (8 * i) & 0xFF);
  };
  int patched = 0;
  for (std::size_t at = 0; at + 46 < bytes.size(); ++at) {
    if (bytes.compare(at, 4, "PK\x03\x04") == 0 && bytes.compare(at + 30, name.size(), name) == 0 &&
        u16(at + 26) == name.size()) {
      put32(at + 22);
      ++patched;
    }
    if (bytes.compare(at, 4, "PK\x01\x02") == 0 && bytes.compare(at + 46, name.size(), name) == 0 &&
        u16(at + 28) == name.size()) {
      put32(at + 24);
      ++patched;
    }
  }
  ASSERT_EQ(patched, 2) << name;
  zip.seekp(0);
  zip.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A signed package whose file declared 3 GiB was refused only when 2 GiB
// had been written to the temporary folder.
TEST_F(ProgPkgTest, FilesDeclaringMoreThanAProgramPackageHoldsAreRefusedBeforeAnyIsWritten) {
  const std::vector<platform::ZipWriteEntry> files = {{"Data/a.txt", "a", 0100644}, {"Data/big.bin", "b", 0100644}};
  Write(ListOf(files), files);
  DeclareSize(dir_ / "package.zip", "Data/big.bin", std::uint32_t{3} << 30);
  EXPECT_EQ(Verify(), "開啟封裝檔失敗，原因：Archive entry \"Data/big.bin\" unpacks to more than the allowed size.");
  EXPECT_TRUE(OutIsEmpty());
}

TEST_F(ProgPkgTest, MissingFilesAreNamedWithTheFolder) {
  const std::string out = (dir_ / "out") + "/";
  Write(ListOf({}) + "Data/gone.txt=0cc175b9c0f1b6a831c399e269772661\n", {});
  EXPECT_EQ(Verify(), "開啟封裝檔失敗，原因：檔案 " + out + "Data/gone.txt不存在.");

  fs::remove_all(dir_ / "out");
  platform::WriteZipArchive(dir_ / "package.zip", {{kUpdaterProgram, "u", 0100755}});
  EXPECT_EQ(Verify(), "開啟封裝檔失敗，原因：檔案 " + out + "FilesMD5.txt 不存在.");

  fs::remove_all(dir_ / "out");
  platform::WriteZipArchive(dir_ / "package.zip", {{kFilesMD5List, "", 0100644}});
  EXPECT_EQ(Verify(), "開啟封裝檔失敗，原因：檔案 " + out + "QGX_Updater 不存在.");

  fs::remove_all(dir_ / "out");
  platform::WriteZipArchive(
      dir_ / "package.zip",
      {{kFilesMD5List, "", 0100644}, {kFilesMD5Signature, "", 0100644}, {kUpdaterProgram, "u", 0100755}});
  EXPECT_EQ(Verify(), "開啟封裝檔失敗，原因：檔案 " + out + "FilesSHA256.txt 不存在.");

  std::ofstream(dir_ / "package.zip") << "no zip";
  fs::remove_all(dir_ / "out");
  EXPECT_THAT(Verify(), ::testing::StartsWith("開啟封裝檔失敗，原因：Cannot open archive"));
}

}  // namespace
}  // namespace qgx
