/*
 * Tests of the ZIP helpers. Each test builds an archive with WriteZipArchive in a fresh temporary
 * folder, then reads or extracts it and checks what lands on disk. An entry is a name, its bytes
 * and a Unix mode word holding type and permission bits: 0100644 is a plain file, 040755 a folder,
 * 0120777 a link. A refusal is checked two ways: by the ZipError's message, and by the extraction
 * folder still being empty, which shows nothing was written before the refusal.
 */
#include "platform/ZipArchive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/TempDir.h"

namespace qgx::platform {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Keeps only the permission bits, so a result compares directly with an octal value such as 0755.
fs::perms Mode(const fs::path& path) { return fs::status(path).permissions() & fs::perms::mask; }

TEST(ZipArchive, EntriesComeBackWithTheirPathsBytesAndModes) {
  test::TempDir dir("qgx_zip");
  // The length-taking constructor keeps the NUL, which a plain literal would end at, and the 0xFF
  // byte; ReadBytes must return all four.
  const std::string bytes("a\0b\xff", 4);
  WriteZipArchive(dir / "a.zip", {{"Data/", "", 040755},
                                  {"Data/sub/file.bin", bytes, 0100600},
                                  {"program", "#!/bin/sh\n", 0100755},
                                  {"./plain.txt", "text", 0100644}});
  fs::create_directory(dir / "out");
  const auto files = ExtractZipArchive(dir / "a.zip", dir / "out");
  // The folder entry "Data/" is not listed and "./plain.txt" comes back as "plain.txt": only files
  // are returned, in archive order, without a leading "./".
  EXPECT_THAT(files, ::testing::ElementsAre("Data/sub/file.bin", "program", "plain.txt"));
  EXPECT_EQ(ReadBytes(dir.path() / "out/Data/sub/file.bin"), bytes);
  EXPECT_EQ(ReadBytes(dir.path() / "out/plain.txt"), "text");
  // Only "executable or not" survives; folders are ours alone.
  EXPECT_EQ(Mode(dir.path() / "out/program"), static_cast<fs::perms>(0755));
  // The entry's 0600 comes out as 0644: only "executable or not" is kept, as 0755 for "program"
  // shows.
  EXPECT_EQ(Mode(dir.path() / "out/Data/sub/file.bin"), static_cast<fs::perms>(0644));
  // "Data/sub" has no entry of its own, yet it gets 0700 like every folder the extraction makes.
  EXPECT_EQ(Mode(dir.path() / "out/Data/sub"), fs::perms::owner_all);
}

TEST(ZipArchive, EntriesThatWouldLeaveTheFolderOrAreNoFilesAreRefusedBeforeAnyIsWritten) {
  struct Case {
    ZipWriteEntry entry;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {{"../escape.txt", "x", 0100644}, "leaves the extraction folder"},
      {{"Data/../../escape.txt", "x", 0100644}, "leaves the extraction folder"},
      {{"/tmp/escape.txt", "x", 0100644}, "leaves the extraction folder"},
      {{"..\\escape.txt", "x", 0100644}, "leaves the extraction folder"},
      {{"Data/link", "/etc", 0120777}, "is a link"},
      {{"Data/fifo", "", 010644}, "is no plain file or folder"},
      {{"./", "", 040755}, "names no file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry.name);
    test::TempDir dir("qgx_zip");
    fs::create_directory(dir / "out");
    // Each bad entry follows a good "first.txt", so an empty "out" shows the whole archive is
    // checked before any file is written.
    WriteZipArchive(dir / "a.zip", {{"first.txt", "1", 0100644}, c.entry});
    try {
      ExtractZipArchive(dir / "a.zip", dir / "out");
      ADD_FAILURE() << "extracted";
    } catch (const ZipError& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.reason));
    }
    EXPECT_TRUE(fs::is_empty(dir.path() / "out"));
    // The "../" cases would have put escape.txt here, one level above "out".
    EXPECT_FALSE(fs::exists(dir.path() / "escape.txt"));
  }
}

// An entry read into memory leaves the disk alone; an extraction with a
// choice writes the chosen files only, yet still refuses a bad entry it
// would not have written.
TEST(ZipArchive, SingleEntriesAreReadAndChosenFilesExtracted) {
  test::TempDir dir("qgx_zip");
  WriteZipArchive(dir / "a.zip", {{"list.txt", "a=1\n", 0100644},
                                  {"Data/", "", 040755},
                                  {"Data/a.bin", "aaa", 0100644},
                                  {"b.bin", "bbb", 0100755}});
  EXPECT_THAT(ZipEntryNames(dir / "a.zip"), ::testing::ElementsAre("list.txt", "Data/", "Data/a.bin", "b.bin"));
  // The last argument caps the size: the 4-byte entry reads with 4 and is refused with 3.
  EXPECT_EQ(ReadZipEntry(dir / "a.zip", "list.txt", 4), "a=1\n");
  EXPECT_THROW(ReadZipEntry(dir / "a.zip", "list.txt", 3), ZipError);
  EXPECT_THROW(ReadZipEntry(dir / "a.zip", "none.txt", 100), ZipError);
  EXPECT_THROW(ReadZipEntry(dir / "a.zip", "Data/", 100), ZipError);

  fs::create_directory(dir / "out");
  const auto files =
      ExtractZipArchive(dir / "a.zip", dir / "out", {}, [](const std::string& name) { return name == "Data/a.bin"; });
  EXPECT_THAT(files, ::testing::ElementsAre("Data/a.bin"));
  EXPECT_EQ(ReadBytes(dir.path() / "out/Data/a.bin"), "aaa");
  EXPECT_FALSE(fs::exists(dir.path() / "out/b.bin"));
  EXPECT_FALSE(fs::exists(dir.path() / "out/list.txt"));

  WriteZipArchive(dir / "b.zip", {{"a.bin", "a", 0100644}, {"link", "/etc/passwd", 0120777}});
  fs::remove_all(dir / "out");
  fs::create_directory(dir / "out");
  // The link is refused although the filter would skip it, so every entry is checked whether or
  // not it is chosen.
  EXPECT_THROW(ExtractZipArchive(dir / "b.zip", dir / "out", {}, [](const std::string& n) { return n == "a.bin"; }),
               ZipError);
  EXPECT_TRUE(fs::is_empty(dir.path() / "out"));
}

// Files named one by one: every other entry, large, linked or badly named,
// is neither written nor looked at, and neither is a chosen name that is a
// folder or missing.
TEST(ZipArchive, NamedFilesAreExtractedWhateverElseTheArchiveHolds) {
  test::TempDir dir("qgx_zip");
  WriteZipArchive(dir / "a.zip", {{"a.bin", "aaa", 0100600},
                                  {"big.bin", std::string(1 << 20, 'z'), 0100644},
                                  {"..\\odd name", "x", 0100644},
                                  {"../escape.txt", "x", 0100644},
                                  {"link", "/etc/passwd", 0120777},
                                  {"sub/", "", 040755},
                                  {"sub/b.bin", "b", 0100644},
                                  {"c.bin", "", 0100644}});
  fs::create_directory(dir / "out");
  // The result follows the order of the request (c.bin before a.bin). "none", which is missing,
  // and "sub", a folder, are passed over without an error.
  EXPECT_THAT(ExtractZipFiles(dir / "a.zip", dir / "out", {"c.bin", "a.bin", "none", "sub"}),
              ::testing::ElementsAre("c.bin", "a.bin"));
  EXPECT_EQ(ReadBytes(dir.path() / "out/a.bin"), "aaa");
  EXPECT_EQ(ReadBytes(dir.path() / "out/c.bin"), "");
  // Exactly two items in "out": neither the 1 MiB file nor the "sub" folder was created.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 2);
  EXPECT_FALSE(fs::exists(dir.path() / "escape.txt"));
  EXPECT_THROW(ExtractZipFiles(dir / "a.zip", dir / "out", {"link"}), ZipError) << "a chosen link is refused";
  EXPECT_THROW(ExtractZipFiles(dir / "a.zip", dir / "out", {"sub/b.bin"}), ZipError) << "top-level names only";
}

TEST(ZipArchive, ExtractionNeverWritesThroughWhatIsAlreadyThere) {
  test::TempDir dir("qgx_zip");
  fs::create_directory(dir / "out");
  fs::create_directory(dir / "elsewhere");
  // "out/Data" links to "elsewhere" and "out/file" to a path inside it. An empty "elsewhere" at
  // the end shows that neither link was written through.
  fs::create_directory_symlink(dir / "elsewhere", dir / "out/Data");
  fs::create_symlink(dir / "elsewhere/target", dir / "out/file");
  for (const char* name : {"Data/inside.txt", "file"}) {
    SCOPED_TRACE(name);
    WriteZipArchive(dir / "a.zip", {{name, "x", 0100644}});
    EXPECT_THROW(ExtractZipArchive(dir / "a.zip", dir / "out"), ZipError);
  }
  EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere"));
}

TEST(ZipArchive, LimitsAndDamageAreReported) {
  test::TempDir dir("qgx_zip");
  fs::create_directory(dir / "out");
  WriteZipArchive(dir / "a.zip", {{"big.bin", std::string(100000, 'z'), 0100644}});
  ZipExtractLimits limits;
  // 99999 is one byte under the entry's 100000, so the size cap alone makes this extraction fail.
  limits.maxTotalBytes = 99999;
  EXPECT_THROW(ExtractZipArchive(dir / "a.zip", dir / "out", limits), ZipError);
  // Resetting to the defaults makes the next call fail on the entry count alone, since a limit of
  // 0 refuses the one entry.
  limits = {};
  limits.maxEntries = 0;
  EXPECT_THROW(ExtractZipArchive(dir / "a.zip", dir / "out", limits), ZipError);

  std::ofstream(dir / "not.zip") << "not an archive";
  try {
    ExtractZipArchive(dir / "not.zip", dir / "out");
    ADD_FAILURE() << "extracted";
  } catch (const ZipError& e) {
    // The message starts with the archive's path in quotes, followed by the reason.
    EXPECT_THAT(e.what(), ::testing::StartsWith("Cannot open archive \"" + (dir / "not.zip") + "\": "));
  }
  EXPECT_THROW(ExtractZipArchive(dir / "missing.zip", dir / "out"), ZipError);
}

// The limit held only for the bytes as they were written: a small file
// before the big one was written, and so were the big one's first bytes.
TEST(ZipArchive, FilesDeclaringMoreThanTheLimitAreRefusedBeforeAnyIsWritten) {
  test::TempDir dir("qgx_zip");
  fs::create_directory(dir / "out");
  // Sizes: 5 + 100000 exceeds the 99999 limit, while 5 + 99990 = 99995 fits.
  WriteZipArchive(dir / "a.zip", {{"small.txt", "small", 0100644},
                                  {"skipped.bin", std::string(100000, 's'), 0100644},
                                  {"big.bin", std::string(99990, 'z'), 0100644}});
  ZipExtractLimits limits;
  limits.maxTotalBytes = 99999;
  try {
    ExtractZipArchive(dir / "a.zip", dir / "out", limits);
    ADD_FAILURE() << "extracted";
  } catch (const ZipError& e) {
    // The declared size of "skipped.bin" is refused before any byte is written, so "small.txt" is
    // absent too.
    EXPECT_STREQ(e.what(), "Archive entry \"skipped.bin\" unpacks to more than the allowed size.");
  }
  EXPECT_TRUE(fs::is_empty(dir / "out"));
  // Only the files to be written count.
  const auto wanted = [](const std::string& name) { return name != "skipped.bin"; };
  // With "skipped.bin" filtered out, 5 + 99990 = 99995 stays under 99999, and both files come back
  // in archive order.
  EXPECT_EQ(ExtractZipArchive(dir / "a.zip", dir / "out", limits, wanted),
            (std::vector<std::string>{"small.txt", "big.bin"}));
}

}  // namespace
}  // namespace qgx::platform
