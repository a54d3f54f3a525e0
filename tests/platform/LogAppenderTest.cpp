// The rules in which the logs' files differ: when a line brings the
// byte-order mark, the mode of a file the appender creates, and a file kept
// open that is cut to its newest lines.
#include "platform/LogAppender.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/FileText.h"
#include "support/HeldCuts.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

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
      {Mark::Never, std::nullopt, "b\r\n"},           {Mark::Never, "", "b\r\n"},
      {Mark::NewFile, std::nullopt, kMark + "b\r\n"}, {Mark::NewFile, "", "b\r\n"},
      {Mark::NewFile, "a\r\n", "a\r\nb\r\n"},         {Mark::EmptyFile, std::nullopt, kMark + "b\r\n"},
      {Mark::EmptyFile, "", kMark + "b\r\n"},         {Mark::EmptyFile, "a\r\n", "a\r\nb\r\n"},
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

// The line that takes a file kept open past its bound cuts it to its
// newest lines, between two checks too: in that line (the service log) or
// on another thread while the lines go on. Four writers taking turns lose
// no line across the many cuts: the file ends in an unbroken run of the
// newest lines, the last one written included.
TEST(LogAppender, AFileKeptOpenIsCutAtItsBoundAndLosesNoLineWrittenMeanwhile) {
  for (const bool background : {false, true}) {
    const test::TempDir dir("qgx_log_appender");
    const std::string path = dir / "log.txt";
    test::ManualClock clock;  // stands still: no check comes
    LogAppender log({.mark = Mark::EmptyFile,
                     .keepOpen = true,
                     .checkEachLine = !background,
                     .keptBytes = 64 * 1024,
                     .cutAtBytes = 96 * 1024,
                     .cutInBackground = background},
                    clock);
    std::mutex lock;
    int next = 0;
    std::uintmax_t bytes = kMark.size();  // written, without a cut
    const auto append = [&] {
      int error = 0;
      const std::string line = "line " + std::to_string(next++) + std::string(40, '.') + "\r\n";
      bytes += line.size();
      return log.Append(path, line, error);
    };
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
      writers.emplace_back([&] {
        for (int i = 0; i < 5000; ++i) {
          std::lock_guard hold(lock);
          ASSERT_TRUE(append());
        }
      });
    for (auto& t : writers) t.join();
    // The writers may be done before a background cut's copy ran at all:
    // lines go on until a cut file is in place.
    ASSERT_TRUE(test::WaitUntil([&] {
      EXPECT_TRUE(append());
      return fs::file_size(path) < bytes;
    })) << "never cut";
    const std::string text = test::ReadFile(path);
    ASSERT_TRUE(text.starts_with(kMark));
    // In the line, the file never passes its bound; in the background it
    // grows on until the copy is done.
    if (!background) {
      EXPECT_LE(text.size(), kMark.size() + 96u * 1024 + 100);
    }
    std::istringstream lines(text.substr(kMark.size()));
    std::string line;
    int first = -1;
    int expected = -1;
    while (std::getline(lines, line)) {
      const int n = std::stoi(line.substr(5));
      if (first < 0) first = expected = n;
      EXPECT_EQ(n, expected) << "a line is missing before this one";
      expected = n + 1;
    }
    EXPECT_EQ(expected, next) << (background ? "in the background" : "in the line");
    EXPECT_GT(first, 0) << "never cut";
    EXPECT_LE(first, next - 60 * 1024 / 60) << "less than the newest 60 KB kept";
    // A background cut may still be under way after the last line, its
    // temporary beside the file; closing drops it. What stays is a leftover.
    log.Close();
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u) << "a cut's temporary is left";
  }
}

// A file that ends inside a line (its writer was killed in the middle of
// a write) gets the next line after its last whole one, under the rule
// that takes torn lines back; otherwise the line goes on the torn one.
TEST(LogAppender, ATornLastLineIsTakenBackWhenTheFileIsOpened) {
  struct Case {
    Mark mark;
    std::string before;
    std::string after;  // with the rule
  };
  const Case cases[] = {
      {Mark::Never, "a\r\nto", "a\r\nb\r\n"},
      {Mark::Never, "a\r\nto\r", "a\r\nb\r\n"},
      {Mark::Never, "torn", "b\r\n"},
      {Mark::Never, "a\r\n", "a\r\nb\r\n"},
      {Mark::Never, "", "b\r\n"},
      {Mark::EmptyFile, kMark + "to", kMark + "b\r\n"},  // emptied: the mark comes again
      {Mark::EmptyFile, kMark + "a\r\n" + std::string(100 * 1024, 'x'), kMark + "a\r\nb\r\n"},
  };
  for (const bool keepOpen : {false, true}) {
    for (const bool rule : {false, true}) {
      for (const Case& c : cases) {
        const test::TempDir dir("qgx_log_appender");
        const std::string path = dir / "log.txt";
        test::WriteFile(path, c.before);
        test::ManualClock clock;
        LogAppender log({.mark = c.mark, .takeBackTornLine = rule, .keepOpen = keepOpen}, clock);
        int error = 0;
        EXPECT_TRUE(log.Append(path, "b\r\n", error));
        const std::string expected = rule || c.before.empty() ? c.after : c.before + "b\r\n";
        EXPECT_EQ(test::ReadFile(path), expected) << "\"" << c.before.substr(0, 20) << "\""
                                                  << (rule ? ", taken back" : "") << (keepOpen ? ", kept open" : "");
      }
    }
  }
}

// A writer's check between the lines cuts the file it keeps open at the
// lower bound, on another thread: the check returns with the copy not yet
// run, lines go on meanwhile, and the next line after the copy puts the cut
// file in place with all of them. Another file is left to the caller.
TEST(LogAppender, ACheckBetweenTheLinesCutsTheOpenFileOffTheWritersThread) {
  const test::TempDir dir("qgx_log_appender");
  const std::string path = dir / "log.txt";
  test::ManualClock clock;
  test::HeldCuts cuts;
  LogAppender log(
      {.keepOpen = true, .checkEachLine = true, .keptBytes = 1024, .cutAtBytes = 1024 * 1024, .cutInBackground = true},
      clock, cuts.Runner());
  int error = 0;
  int next = 0;
  const auto line = [&] { return "line " + std::to_string(next++) + std::string(40, '.') + "\r\n"; };
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(log.Append(path, line(), error));
  EXPECT_FALSE(log.CutIfPastKept(path + ".other"));
  EXPECT_EQ(cuts.Started(), 0u);
  ASSERT_TRUE(log.CutIfPastKept(path));
  ASSERT_EQ(cuts.Started(), 1u);  // handed to another thread, not run on this one
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(log.Append(path, line(), error));
  cuts.Run();
  ASSERT_TRUE(log.Append(path, line(), error));
  const std::string text = test::ReadFile(path);
  EXPECT_LT(text.size(), 1024u + 6 * 60);
  std::istringstream lines(text);
  std::string one;
  int expected = -1;
  while (std::getline(lines, one)) {
    const int n = std::stoi(one.substr(5));
    if (expected < 0) expected = n;
    EXPECT_EQ(n, expected) << "a line is missing before this one";
    expected = n + 1;
  }
  EXPECT_EQ(expected, next);
  log.Close();
}

// A cut by another writer (here KeepNewestLogLines itself) takes the file's
// name: the next line of a file checked at each line goes into the new file.
TEST(LogAppender, AFileCheckedAtEachLineFollowsACutOfAnotherWriter) {
  const test::TempDir dir("qgx_log_appender");
  const std::string path = dir / "log.txt";
  test::ManualClock clock;
  LogAppender log({.keepOpen = true, .checkEachLine = true}, clock);
  int error = 0;
  ASSERT_TRUE(log.Append(path, "first\r\n", error));
  ASSERT_TRUE(log.Append(path, "second\r\n", error));
  ASSERT_TRUE(KeepNewestLogLines(path, 8, "", std::nullopt, false));
  ASSERT_TRUE(log.Append(path, "third\r\n", error));
  EXPECT_EQ(test::ReadFile(path), "second\r\nthird\r\n");
  fs::remove(path);
  ASSERT_TRUE(log.Append(path, "fourth\r\n", error));
  EXPECT_EQ(test::ReadFile(path), "fourth\r\n");
}

}  // namespace
}  // namespace qgx::platform
