// The rules in which the logs' files differ: when a line brings the
// byte-order mark, the mode of a file the appender creates, and a file kept
// open that is cut to its newest lines.
#include "platform/LogAppender.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/FileText.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

namespace qgx::platform {
namespace {

namespace fs = std::filesystem;
using Mark = LogFileRules::Mark;
using namespace std::chrono_literals;

const std::string kMark(kUtf8ByteOrderMark);

// A file missing, there but empty, or holding a line: what one more line
// makes of it under each rule of the mark.
TEST(LogAppender, TheMarkComesWithTheFirstLineOfANewOrOfAnEmptyFile) {
  struct Case {
    Mark mark;
    std::optional<std::string> before;  // none: no file yet
    std::string after;
  };
  const Case cases[] = {
      {Mark::Never, std::nullopt, "b\r\n"},
      {Mark::Never, "", "b\r\n"},
      {Mark::NewFile, std::nullopt, kMark + "b\r\n"},
      {Mark::NewFile, "", "b\r\n"},
      {Mark::NewFile, "a\r\n", "a\r\nb\r\n"},
      {Mark::EmptyFile, std::nullopt, kMark + "b\r\n"},
      {Mark::EmptyFile, "", kMark + "b\r\n"},
      {Mark::EmptyFile, "a\r\n", "a\r\nb\r\n"},
  };
  for (const bool keepOpen : {false, true}) {
    for (const Case& c : cases) {
      const test::TempDir dir("qgx_log_appender");
      const std::string path = dir / "log.txt";
      if (c.before) test::WriteFile(path, *c.before);
      test::ManualClock clock;
      LogAppender log({.mark = c.mark, .keepOpen = keepOpen}, clock);
      int error = -1;
      EXPECT_TRUE(log.Append(path, "b\r\n", error));
      EXPECT_EQ(error, 0);
      EXPECT_EQ(test::ReadFile(path), c.after)
          << "mark " << static_cast<int>(c.mark) << ", file " << (c.before ? "\"" + *c.before + "\"" : "missing")
          << (keepOpen ? ", kept open" : "");
    }
  }
}

TEST(LogAppender, ANewFileGetsItsModeExactlyOnlyWhenTheRulesSaySo) {
  const mode_t umaskBefore = ::umask(0277);
  const test::TempDir dir("qgx_log_appender");
  for (const bool exact : {false, true}) {
    const std::string path = dir / (exact ? "exact.txt" : "umask.txt");
    LogAppender log({.mode = 0600, .exactMode = exact});
    int error = 0;
    log.Append(path, "a\r\n", error);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, exact ? 0600u : 0400u);
  }
  ::umask(umaskBefore);
}

TEST(LogAppender, AMissingFolderIsTheCallersAndNamedByTheError) {
  const test::TempDir dir("qgx_log_appender");
  for (const bool keepOpen : {false, true}) {
    test::ManualClock clock;
    LogAppender log({.keepOpen = keepOpen}, clock);
    int error = 0;
    EXPECT_FALSE(log.Append(dir / "missing/log.txt", "a\r\n", error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(fs::exists(dir / "missing"));
  }
}

// The cut keeps whole lines after the head, and the file's own mode when
// the rules name none.
TEST(LogAppender, KeepNewestLogLinesKeepsWholeLinesAfterTheHead) {
  const test::TempDir dir("qgx_log_appender");
  const std::string path = dir / "log.txt";
  test::WriteFile(path, "first\r\nsecond\r\nthird\r\n");
  fs::permissions(path, fs::perms(0640));
  ASSERT_TRUE(KeepNewestLogLines(path, 15, kMark, std::nullopt, false));
  EXPECT_EQ(test::ReadFile(path), kMark + "second\r\nthird\r\n");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::mask, fs::perms(0640));
  ASSERT_TRUE(KeepNewestLogLines(path, 8, "", 0600, true));
  EXPECT_EQ(test::ReadFile(path), "third\r\n");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::mask, fs::perms(0600));
}

}  // namespace
}  // namespace qgx::platform
