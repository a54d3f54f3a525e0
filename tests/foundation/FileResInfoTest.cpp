/*
 * Checks that a program file's fixed version block is read without running the program, that it
 * yields the "a.b.c.d" text, and that such texts compare as numbers. TFixedFileVersionInfo exposes
 * the block's fields and falls back to zeros and empty sets when a file has none, while
 * GetFileVersionText then gives an empty string.
 */
#include "foundation/programs/FileResInfo.h"

#include <gtest/gtest.h>

#include <fstream>

#include "foundation/log/LogFunc.h"
#include "support/TempDir.h"

namespace qgx {
namespace {

TEST(FileResInfo, VersionBlockOfAProgramIsReadBackWithoutRunningIt) {
  EXPECT_EQ(GetFileVersionText(QGX_CHILD_PROBE), "2.3.40.5");

  const TFixedFileVersionInfo info(QGX_CHILD_PROBE);
  ASSERT_TRUE(info.HasData());
  EXPECT_EQ(info.FileName(), QGX_CHILD_PROBE);
  EXPECT_EQ(info.Signature(), 0xFEEF04BDu);
  EXPECT_EQ(info.StructureVersion(), 0x00010000u);
  // Each 32-bit half holds two parts, the first in the upper 16 bits: 2.3 gives 0x00020003, and
  // 40.5 gives 0x00280005.
  EXPECT_EQ(info.FileVersionMS(), (2u << 16) | 3u);
  EXPECT_EQ(info.FileVersionLS(), (40u << 16) | 5u);
  EXPECT_EQ(info.ProductVersionMS(), info.FileVersionMS());
  EXPECT_EQ(info.ProductVersionLS(), info.FileVersionLS());
  EXPECT_EQ(info.FileType(), TVersionFileType::vftApplication);
  EXPECT_EQ(info.FileSubType(), 0u);
  EXPECT_EQ(info.Flags(), TFixedFileInfoFlags{});
  EXPECT_EQ(info.ValidFlags().size(), 6u);
  EXPECT_EQ(info.FileOperatingSystem(), TVersionOperatingSystemFlags{TVersionOperatingSystemFlag::vosUnknown});
  EXPECT_NE(info.CreationDate(), std::chrono::system_clock::time_point{});
}

TEST(FileResInfo, RunningProgramCarriesTheProjectVersion) {
  const std::string version = GetFileVersionText();
  // /proc/self/exe names the running executable, so both calls read the same block.
  EXPECT_EQ(version, GetFileVersionText("/proc/self/exe"));
  EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 3) << version;
  // The log's start line shows it.
  EXPECT_EQ(GetExeVersionText(), version);
}

TEST(FileResInfo, FilesWithoutVersionBlockGiveEmptyText) {
  test::TempDir dir;
  { std::ofstream(dir / "plain.txt") << "no version here"; }
  EXPECT_EQ(GetFileVersionText(dir / "plain.txt"), "");
  // A missing file gives an empty text, as a folder or an ELF file without the block does, rather
  // than failing the call.
  EXPECT_EQ(GetFileVersionText(dir / "missing"), "");
  EXPECT_EQ(GetFileVersionText(dir.path().string()), "");  // a folder
  EXPECT_EQ(GetFileVersionText("/bin/true"), "");          // ELF, but not ours

  // Without a block, every field keeps its zero value and the date keeps the default time_point.
  const TFixedFileVersionInfo none(dir / "plain.txt");
  EXPECT_FALSE(none.HasData());
  EXPECT_EQ(none.FileVersionMS(), 0u);
  EXPECT_EQ(none.FileType(), TVersionFileType::vftUnknown);
  EXPECT_TRUE(none.Flags().empty());
  EXPECT_TRUE(none.FileOperatingSystem().empty());
  EXPECT_EQ(none.CreationDate(), std::chrono::system_clock::time_point{});
}

TEST(FileResInfo, VersionTextsCompareAsNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"1.9.6.0", "1.10.0.0", -1},
      {"1.2.0.0", "1.2", 1},  // "1.2" reads as 1.0.0.2
      {"1.0.0.2", "1.2", 0},
      {"2.0.0.0", "2.0.0.0", 0},
      {"1.2.3.4.5", "1.2.3.0", 0},  // the last part "4.5" is no number
      {"1.2.3.70000", "1.2.3.65535", 0},
      {"x.2.3.4", "0.2.3.4", 0},
      {"", "0.0.0.0", 0},
      {"65535.0.0.0", "1.0.0.0", -1},  // compared as signed 64-bit numbers
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(CompareVersionText(c.a, c.b), c.expected);
    // Swapping the arguments must negate the result.
    EXPECT_EQ(CompareVersionText(c.b, c.a), -c.expected);
  }
  // Each part fills one 16-bit word, first part highest; 65535 at the top sets the sign bit, so
  // 65535.0.0.0 compares below 1.0.0.0.
  EXPECT_EQ(VersionTextToInt64("1.2.3.4"), 0x0001000200030004LL);
  // A part with a sign or trailing letters converts to 0.
  EXPECT_EQ(VersionPartToWord("-3"), 0);
  EXPECT_EQ(VersionPartToWord("12a"), 0);
}

}  // namespace
}  // namespace qgx
