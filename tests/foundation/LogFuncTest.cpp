// The log: line format and escapes, the daily file, concurrent writers,
// roll-over, debug.ini levels, a locked file and the crash entry.
#include "foundation/log/LogFunc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/base/Exception.h"
#include "foundation/programs/FileResInfo.h"
#include "platform/AppDir.h"
#include "platform/NamedMutex.h"
#include "support/FileText.h"
#include "support/ManualClock.h"
#include "support/PeakRss.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace qgx {
namespace {

namespace fs = std::filesystem;

using qgx::test::ReadFile;
using qgx::test::WriteFile;

// Lines of a log, split at CR LF; fails the test on a stray CR or LF.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find("\r\n", pos);
    EXPECT_NE(end, std::string::npos) << "log does not end in CR LF";
    if (end == std::string::npos) break;
    std::string line = text.substr(pos, end - pos);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    lines.push_back(line);
    pos = end + 2;
  }
  return lines;
}

const std::regex kEntry(R"(^\[(\d{8})-(\d{6})\.(\d{3}) foundation_tests PID:(\d+) ThreadID:(\d+)\] (.*)$)");

// The entry text of a log line, or "<no entry>" when the line is no entry.
std::string EntryText(const std::string& line) {
  std::smatch m;
  return std::regex_match(line, m, kEntry) ? m[6].str() : "<no entry>";
}

// The log's tests run on a day of their own (2025-01-01 12:00, a manual
// clock's), so that a test that ends past midnight finds its entries in
// the file it began.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LogStop();
    setenv("QGX_APP_DIR", dir_.path().c_str(), 1);
    SetLogDateClock(&day_);
  }
  void TearDown() override {
    LogStop();
    SetLogDateClock(nullptr);
    unsetenv("QGX_APP_DIR");
  }

  std::string DailyFile() const { return dir_ / "Log/foundation_tests_20250101.log"; }
  std::vector<std::string> Lines() const { return SplitLines(ReadFile(DailyFile())); }
  // The lock file that the writers of the log file path take.
  std::string LockFile(const std::string& path) const {
    return dir_ / ("Data/.locks/" + platform::EncodeObjectName("Log " + path) + ".lock");
  }

  test::TempDir dir_;
  test::ManualClock day_;
};

// A log test whose write retries pause on a simulated clock: it sees the
// pauses a write took instead of waiting them out.
class LogRetryTest : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    SetLogWriteRetryClock(&clock_);
  }
  void TearDown() override {
    LogTest::TearDown();
    SetLogWriteRetryClock(nullptr);
  }
  // The simulated time the writes in f paused for.
  std::chrono::milliseconds PausedFor(const std::function<void()>& f) {
    const std::size_t before = clock_.Sleeps().size();
    f();
    const auto sleeps = clock_.Sleeps();
    std::chrono::milliseconds total{0};
    for (std::size_t i = before; i < sleeps.size(); ++i) total += sleeps[i];
    return total;
  }

  test::ManualClock clock_;
};

class MyError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EMyError"; }
};

TEST_F(LogTest, EntriesAreTrimmedEscapedAndPrefixed) {
  struct Case {
    std::function<void()> write;
    std::string text;
  };
  const std::vector<Case> cases = {
      {[] { LogRec(""); }, "REC>"},
      {[] { LogRec("a & b"); }, "REC> a &amp; b"},
      {[] { LogRec("one\r\ntwo\nthree\rfour"); }, "REC> one&#xD;&#xA;two&#xA;three&#xD;four"},
      {[] { LogRec("&amp; &#xA;"); }, "REC> &amp;amp; &amp;#xA;"},
      {[] { LogErr(" \t padded \r\n\x01"); }, "ERR>  \t padded"},  // trimmed at the ends only; a tab stays
      // Every other control character is escaped the same way, so that no
      // text can drive a terminal that shows the log.
      {[] {
         LogRec(
             std::string("a\x1B[2Jb\x07"
                         "c\0d\x7F"
                         "e\x1F"
                         "f",
                         14));
       },
       "REC> a&#x1B;[2Jb&#x7;c&#x0;d&#x7F;e&#x1F;f"},
      // So are the C1 controls (a CSI) and the Unicode line separators;
      // other characters beyond ASCII stay.
      {[] {
         LogRec(
             "a\xC2\x9B[2Jb\xE2\x80\xA8"
             "c\xE2\x80\xA9"
             "d\xC2\x85"
             "e\xC2\xA0"
             "f\xE2\x80\xA6");
       },
       "REC> a&#x9B;[2Jb&#x2028;c&#x2029;d&#x85;e\xC2\xA0"
       "f\xE2\x80\xA6"},
      {[] { LogSys("服務啟動 ok"); }, "SYS> 服務啟動 ok"},
      {[] { WriteLog("  as it is  "); }, "as it is"},
      {[] { LogException(std::runtime_error("M"), "T"); }, "ERR> T&#xD;std::runtime_error: M"},
      {[] { LogException(MyError("找不到 & 失敗"), "Job.Run() Failed."); },
       "ERR> Job.Run() Failed.&#xD;EMyError: 找不到 &amp; 失敗"},
      {[] { LogException(Exception("plain"), ""); }, "ERR> &#xD;Exception: plain"},
  };
  LogStart();
  for (const Case& c : cases) c.write();
  LogStop();

  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), cases.size() + 2);
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(EntryText(lines[i + 1]), cases[i].text);

  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[1], m, kEntry));
  EXPECT_EQ(m[1].str() + "-" + m[2].str() + "." + m[3].str(), "20250101-120000.000");  // the log's clock
  EXPECT_EQ(m[4].str(), std::to_string(getpid()));
  EXPECT_EQ(m[5].str(), std::to_string(gettid()));
}

TEST_F(LogTest, DailyFileHoldsStartAndStopLinesAndLogFileNamesAnotherFile) {
  LogStart();
  LogRec("to the daily file");
  LogRec("elsewhere", "extra.log");
  LogStop();
  LogRec("after the stop");  // dropped

  ASSERT_TRUE(fs::exists(DailyFile()));
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  const std::string& path = platform::ProgramPath();
  EXPECT_EQ(EntryText(lines[0]),
            "SYS> Program Start [" + path + GetCommandLineText() + "] Ver " + GetFileVersionText(path));
  EXPECT_EQ(EntryText(lines[1]), "REC> to the daily file");
  EXPECT_EQ(EntryText(lines[2]), "SYS> Program Stop [" + path + "]");

  std::vector<std::string> extra = SplitLines(ReadFile(dir_ / "extra.log"));
  ASSERT_EQ(extra.size(), 1u);
  EXPECT_EQ(EntryText(extra[0]), "REC> elsewhere");
}

TEST_F(LogTest, BinaryDataFollowsAsOneBase64Block) {
  std::string data;
  for (int i = 0; i < 12288 * 2 + 4; ++i) data += static_cast<char>(i * 7 % 256);
  LogStart();
  WriteLogData("with data & more", data);

  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(EntryText(lines[1]), "with data &amp; more");
  EXPECT_EQ(lines[2], "[Binary Data] Length=" + std::to_string(data.size()));
  EXPECT_EQ(lines[3], "[Binary Data Begin]");
  EXPECT_EQ(lines[5], "[Binary Data End]");
  const std::string& b64 = lines[4];
  ASSERT_EQ(b64.size(), (data.size() + 2) / 3 * 4);
  EXPECT_EQ(b64.substr(b64.size() - 2), "==");  // only the last block is padded
  std::vector<unsigned char> decoded(b64.size());
  int n =
      EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
  ASSERT_EQ(n, static_cast<int>(b64.size() / 4 * 3));
  EXPECT_EQ(std::string(decoded.begin(), decoded.begin() + static_cast<long>(data.size())), data);
}

TEST(LogHelpers, StreamToBase64MatchesTheStandardVectors) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(StreamToBase64(in), out) << in;
}

// The cut of a request's text is measured on its escape, which is what the
// line holds: control characters, each five bytes escaped, give a line of
// the cut's size, not five times it. A text built piece by piece is cut
// the same way without being held whole.
TEST(LogHelpers, TheCutForALogLineIsMeasuredOnTheEscapedText) {
  EXPECT_EQ(CutForLog("short & plain"), "short & plain");
  const std::string controls(60000, '\x01');
  const std::string cut = CutForLog(controls);
  EXPECT_TRUE(cut.ends_with(" ... (60000 bytes)")) << cut.substr(cut.size() - 30);
  const std::string kept = cut.substr(0, cut.size() - std::string(" ... (60000 bytes)").size());
  EXPECT_LE(EscapeLogText(kept).size(), kLogCutBytes);
  EXPECT_GT(EscapeLogText(kept).size(), kLogCutBytes - 5);
  // Never inside a character, nor inside an escape's source.
  const std::string wide = std::string(4095, 'a') + "臺";
  EXPECT_EQ(CutForLog(wide), std::string(4095, 'a') + " ... (4098 bytes)");
  EXPECT_EQ(CutForLog(std::string(4094, 'a') + "&"), std::string(4094, 'a') + " ... (4095 bytes)");

  // The pieces keep the limit's bytes, which may end inside a character.
  for (const std::string& text : {std::string(10000, 'x'), controls, std::string("a&b\r\n") + wide, std::string("ok"),
                                  std::string(4095, 'a') + "臺臺", std::string(4094, 'a') + "臺臺",
                                  std::string(4093, 'a') + "\xF0\x9F\x93\xA6\xF0\x9F\x93\xA6"}) {
    LogTextCut pieces;
    for (std::size_t at = 0; at < text.size(); at += 7) pieces.Append(std::string_view(text).substr(at, 7));
    EXPECT_EQ(pieces.Text(), CutForLog(text)) << text.size();
  }
}

TEST_F(LogTest, EightThreadsWritingAtOnceGiveWholeLines) {
  constexpr int kThreads = 8, kEntries = 250;
  const std::string filler(300, 'x');
  LogStart();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &filler] {
      for (int i = 0; i < kEntries; ++i) LogRec("t" + std::to_string(t) + " n" + std::to_string(i) + " 中 " + filler);
    });
  for (std::thread& th : threads) th.join();

  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 1u + kThreads * kEntries);
  std::set<std::string> seen;
  const std::regex body(R"(REC> (t\d n\d+) 中 x{300})");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::smatch m;
    std::string text = EntryText(lines[i]);
    ASSERT_TRUE(std::regex_match(text, m, body)) << lines[i];
    EXPECT_TRUE(seen.insert(m[1].str()).second) << m[1].str();
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kEntries));
}

TEST_F(LogTest, RolloverKeepsTheNewestLinesByteForByte) {
  constexpr std::size_t kCap = 5242880;
  // Lines of varying length with Traditional Chinese text, 1 byte over the cap.
  const std::string head = "[20261214-042130.123 QGX_SERVICE PID:1 ThreadID:2] REC> ";
  std::string old;
  for (int i = 0; old.size() + 400 < kCap + 1; ++i)
    old += head + "第" + std::to_string(i) + "行 地址 " + std::string(static_cast<std::size_t>(i % 97), 'a') + "\r\n";
  old += head + std::string(kCap + 1 - old.size() - head.size() - 2, 'z') + "\r\n";
  ASSERT_EQ(old.size(), kCap + 1);
  fs::create_directories(dir_.path() / "Log");
  WriteFile(DailyFile(), old);

  LogStart();  // its start line runs the first check

  std::string now = ReadFile(DailyFile());
  std::size_t startLine = now.rfind("\r\n", now.size() - 3) + 2;
  std::string kept = now.substr(0, startLine);
  EXPECT_EQ(EntryText(now.substr(startLine, now.size() - startLine - 2)).rfind("SYS> Program Start", 0), 0u);
  ASSERT_LE(kept.size(), kCap);
  ASSERT_LT(kept.size(), old.size());
  // A byte-identical tail of the old file that starts at a line...
  EXPECT_EQ(old.compare(old.size() - kept.size(), kept.size(), kept), 0);
  EXPECT_EQ(old.compare(old.size() - kept.size() - 2, 2, "\r\n"), 0);
  // ...and the longest such tail: one line more would not fit.
  std::size_t previous = old.rfind("\r\n", old.size() - kept.size() - 3);
  std::size_t longer = previous == std::string::npos ? old.size() : old.size() - previous - 2;
  EXPECT_GT(longer, kCap);
  // The temporary file is gone.
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir_.path() / "Log")) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);
}

// The roll-over reads only the tail it keeps, in pieces: a log that has
// grown far past the cap (here a hole of 1 GB before 6 MB of lines) costs
// the process a few pieces of memory, and the kept tail is byte for byte
// the old one.
TEST_F(LogTest, RolloverReadsOnlyTheTailItKeeps) {
  constexpr std::size_t kCap = 5242880;
  const std::string head = "[20261214-042130.123 QGX_SERVICE PID:1 ThreadID:2] REC> ";
  std::string tail;
  for (int i = 0; tail.size() < kCap + kCap / 5; ++i)
    tail += head + "第" + std::to_string(i) + "行 " + std::string(static_cast<std::size_t>(i % 211), 'b') + "\r\n";
  fs::create_directories(dir_.path() / "Log");
  {
    std::ofstream out(DailyFile(), std::ios::binary);
    out.seekp(std::streamoff(1) << 30);
    out << "\r\n" << tail;
  }
  test::ResetPeakRss();
  const long before = test::PeakRssKb();
  LogStart();
  LogStop();
  // Read and written in pieces: far below the 5 MiB it keeps.
  if (test::kPeakRssBoundsHold) {
    EXPECT_LT(test::PeakRssKb() - before, 2L * 1024) << "kB more at the peak";
  }

  std::string now = ReadFile(DailyFile());
  const std::size_t startLine = now.find("] SYS> Program Start");
  ASSERT_NE(startLine, std::string::npos);
  const std::string kept = now.substr(0, now.rfind("\r\n", startLine) + 2);
  ASSERT_LE(kept.size(), kCap);
  EXPECT_GT(kept.size(), kCap - 1000);
  EXPECT_EQ(tail.compare(tail.size() - kept.size(), kept.size(), kept), 0);
  EXPECT_EQ(tail.compare(tail.size() - kept.size() - 2, 2, "\r\n"), 0);
}

// Between two of the minute's checks, the entry that takes a day's file
// past twice the cap (here grown by another writer of it) starts a cut to
// its newest lines within the cap, on another thread: the entries go on
// meanwhile, and every one of them is in the cut file.
TEST_F(LogTest, AFileThatPassesTwiceTheCapBetweenChecksIsCutAtOnce) {
  constexpr std::size_t kCap = 5242880;
  LogStart();  // the minute's check runs with its start line
  const std::string head = "[20261214-042130.123 QGX_SERVICE PID:1 ThreadID:2] REC> ";
  std::string grown;
  for (int i = 0; grown.size() <= 2 * kCap; ++i) grown += head + "第" + std::to_string(i) + "行\r\n";
  std::ofstream(DailyFile(), std::ios::binary | std::ios::app) << grown;
  LogRec("past the bound");
  int meanwhile = 0;
  ASSERT_TRUE(test::WaitUntil([&] {
    LogRec("meanwhile " + std::to_string(meanwhile++));
    return fs::file_size(DailyFile()) < 2 * kCap;
  }));
  const std::string now = ReadFile(DailyFile());
  const std::size_t past = now.find("] REC> past the bound\r\n");
  ASSERT_NE(past, std::string::npos);
  const std::size_t entry = now.rfind("\r\n", past) + 2;
  const std::string kept = now.substr(0, entry);
  const std::size_t after = now.find("\r\n", past) + 2;
  EXPECT_LE(after, kCap);
  EXPECT_GT(after, kCap - 200);
  EXPECT_EQ(grown.compare(grown.size() - kept.size(), kept.size(), kept), 0);
  const std::vector<std::string> lines = SplitLines(now.substr(after));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(meanwhile));
  for (int i = 0; i < meanwhile; ++i) EXPECT_EQ(EntryText(lines[i]), "REC> meanwhile " + std::to_string(i));
}

// A full disk is no file another process holds: the entry is dropped at
// once instead of being retried for three seconds.
TEST_F(LogRetryTest, AWriteToAFullDiskIsNotRetried) {
  LogStart();
  fs::remove(DailyFile());
  fs::create_symlink("/dev/full", DailyFile());
  EXPECT_EQ(PausedFor([&] {
              for (int i = 0; i < 5; ++i) LogRec("onto a full disk");
            }),
            std::chrono::milliseconds(0));
  fs::remove(DailyFile());
}

TEST(LogHelpers, DebugIniLevelComesFromTheProgramsSectionElseDebug) {
  test::TempDir dir;
  const std::string both = dir / "both.ini";
  WriteFile(both, "[Debug]\r\nLogLevel=1\r\n[Debug.QGX_SERVICE]\r\nLogLevel=0\r\n");
  const std::string cased = dir / "cased.ini";
  WriteFile(cased, "[debug]\nloglevel = 3\n[DEBUG.qgx_setup]\n; no key here\n");
  const std::string junk = dir / "junk.ini";
  WriteFile(junk, "[Debug]\nLogLevel=two\n");
  struct Case {
    std::string ini, program;
    int32_t level;
  };
  const std::vector<Case> cases = {
      {both, "QGX_SERVICE", 0},  {both, "QGX_SETUP", 1},
      {cased, "QGX_SERVICE", 3}, {cased, "QGX_SETUP", 1},  // its own section wins, key missing
      {junk, "QGX_SERVICE", 1},  {dir / "missing.ini", "QGX_SERVICE", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadDebugIni(c.ini, c.program, 1), c.level) << c.ini << " " << c.program;
}

TEST_F(LogTest, LevelZeroWritesNothingAtAll) {
  WriteFile(dir_ / "debug.ini", "[Debug]\nLogLevel=1\n[Debug.foundation_tests]\nLogLevel=0\n");
  LogStart();
  LogRec("not written");
  LogStop();
  EXPECT_FALSE(fs::exists(DailyFile()));
}

// Another process of ours writing the same file holds its lock file.
TEST_F(LogRetryTest, EntryIsDroppedAfterThreeSecondsWhileAnotherWriterHoldsTheFile) {
  LogStart();
  int fd = ::open(LockFile(DailyFile()).c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // Retried in pauses of 50 ms until three seconds have passed, then given up.
  EXPECT_EQ(PausedFor([&] { LogRec("while locked"); }), std::chrono::milliseconds(3000));
  EXPECT_EQ(clock_.Sleeps().back(), std::chrono::milliseconds(50));
  // Let go while a write is retrying: that entry comes on the next try.
  clock_.OnSleep([&] {
    if (fd >= 0) ::close(std::exchange(fd, -1));
  });
  EXPECT_EQ(PausedFor([&] { LogRec("let go meanwhile"); }), std::chrono::milliseconds(50));
  clock_.OnSleep(nullptr);
  EXPECT_EQ(PausedFor([&] { LogRec("after"); }), std::chrono::milliseconds(0));

  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(EntryText(lines[1]), "REC> let go meanwhile");
  EXPECT_EQ(EntryText(lines[2]), "REC> after");
}

// Anyone who may read the log can lock the log file itself; that holds up
// no entry.
TEST_F(LogRetryTest, AReaderLockingTheLogFileHoldsUpNoEntry) {
  LogStart();
  const int fd = ::open(DailyFile().c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_EQ(PausedFor([&] { LogRec("while a reader holds the file"); }), std::chrono::milliseconds(0));
  ::close(fd);
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(EntryText(lines[1]), "REC> while a reader holds the file");
}

// A process out of descriptors gets none by waiting: the entry is dropped
// at once.
TEST_F(LogRetryTest, AnEntryWithoutADescriptorIsNotRetried) {
  // The sanitizers' own checks open pipes to probe memory: with every
  // descriptor taken they report faults that are not there.
  if (test::kUnderSanitizers) GTEST_SKIP() << "needs descriptors the sanitizers take for themselves";
  LogStart();
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit few = saved;
  few.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
  std::vector<int> taken;  // every descriptor left, so that any further open fails with EMFILE
  for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) taken.push_back(fd);
  const auto paused = PausedFor([&] { LogRec("without a descriptor"); });
  for (int fd : taken) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(paused, std::chrono::milliseconds(0));
}

// A write the disk cuts short (here the file size limit) leaves no torn
// entry for the next one to be glued onto.
TEST_F(LogRetryTest, AnEntryTheDiskCutShortIsTakenBack) {
  LogStart();
  const auto size = static_cast<rlim_t>(fs::file_size(DailyFile()));
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit cut = saved;
  cut.rlim_cur = size + 20;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &cut), 0);
  EXPECT_EQ(PausedFor([&] { LogRec("cut short " + std::string(200, 'c')); }), std::chrono::milliseconds(0));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(fs::file_size(DailyFile()), size);
  LogRec("after");
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(EntryText(lines[1]), "REC> after");
}

// Under the usual umask 022 the log folder, the lock folder and the files
// are still the owner's alone: the entries name receivers.
TEST_F(LogTest, TheLogIsTheOwnersAloneWhateverTheUmask) {
  const mode_t previous = ::umask(022);
  LogStart();
  LogRec("an entry");
  ::umask(previous);
  const auto mode = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 01;
  };
  EXPECT_EQ(mode(dir_ / "Log"), 0700u);
  EXPECT_EQ(mode(dir_ / "Data"), 0700u);
  EXPECT_EQ(mode(dir_ / "Data/.locks"), 0700u);
  EXPECT_EQ(mode(DailyFile()), 0600u);
  EXPECT_EQ(mode(LockFile(DailyFile())), 0600u);
}

TEST_F(LogRetryTest, EntryWhoseFolderHasGoneIsDroppedAtOnce) {
  LogStart();
  fs::remove_all(dir_.path() / "Log");
  EXPECT_EQ(PausedFor([&] { LogRec("into a deleted folder"); }), std::chrono::milliseconds(0));
  EXPECT_EQ(PausedFor([&] { LogRec("into a missing one", "no/such.log"); }), std::chrono::milliseconds(0));
  EXPECT_FALSE(fs::exists(dir_.path() / "Log"));
}

TEST_F(LogTest, InvalidMemoryAccessWritesForceTerminateAndEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "fast");
  LogStart();
  EXPECT_EXIT(
      {
        InstallCrashHandler();
        std::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(EntryText(lines[1]), "SYS> Application Force Terminate.");
}

// The entry of a crash may be the first of the day's file: the file it
// creates is the owner's alone, as every other file of the log.
TEST_F(LogTest, AForceTerminateEntryThatCreatesTheDaysFileMakesItTheOwnersAlone) {
  GTEST_FLAG_SET(death_test_style, "fast");
  LogStart();
  fs::remove(DailyFile());
  EXPECT_EXIT(
      {
        InstallCrashHandler();
        std::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  struct stat st {};
  ASSERT_EQ(::stat(DailyFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(EntryText(lines[0]), "SYS> Application Force Terminate.");
}

}  // namespace
}  // namespace qgx
