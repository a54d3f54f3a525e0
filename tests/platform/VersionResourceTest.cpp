#include "platform/VersionResource.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/FileText.h"
#include "support/TempDir.h"

namespace qgx::platform {
namespace {

using qgx::test::ReadFile;

void WriteAll(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

// The reader takes every offset from the file itself: a cut or scrambled
// program must give no record (or the right one), never a crash.
TEST(VersionResource, DamagedProgramsGiveNoRecord) {
  const std::string program = ReadFile(QGX_CHILD_PROBE);
  ASSERT_GT(program.size(), 4096u);
  ASSERT_TRUE(ReadVersionRecord(QGX_CHILD_PROBE).has_value());
  test::TempDir dir;
  const std::string copy = dir / "copy";

  for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{16}, std::size_t{63}, std::size_t{64},
                          program.size() / 2, program.size() - 1}) {
    SCOPED_TRACE(cut);
    WriteAll(copy, program.substr(0, cut));
    EXPECT_FALSE(ReadVersionRecord(copy).has_value());
  }

  // Scramble header fields one byte at a time (section table offset, entry
  // size, count, name index).
  for (std::size_t at = 0x28; at < 0x40; ++at) {
    for (unsigned char value : {0x00, 0x7F, 0xFF}) {
      std::string bad = program;
      bad[at] = static_cast<char>(value);
      WriteAll(copy, bad);
      const auto record = ReadVersionRecord(copy);
      if (record) {
        EXPECT_EQ(record->Signature, kVersionBlockSignature);
      }
    }
  }
}

}  // namespace
}  // namespace qgx::platform
