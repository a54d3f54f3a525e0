// The parse-log file of one preparation: kept open and checked once a
// second (in simulated time), cut to its newest 64 MB off the writer's
// thread once past 96 MB, private whatever the umask, and made of whole
// lines, every one written before, when the process is killed. Most cases
// flush after each line, to see what each line does to the file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "addressparser/parse/ParseLog.h"
#include "addressparser/record/ParseResult.h"
#include "platform/CodePage.h"
#include "support/FileText.h"
#include "support/HeldCuts.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace qgx::addressparser {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kMark = "\xEF\xBB\xBF";

ParseResult Record(std::u16string_view address) {
  ParseResult r;
  ResetParseResult(r);
  SetField(r.InputAddress, address);
  return r;
}

std::string Line(std::u16string_view address) { return FormatParseLogLine(Record(address), "11053112", "1.2.3.4"); }

// The line of address, written to the file before it returns.
void Put(ParseLogFile& log, std::u16string_view address) {
  log.Write(Record(address));
  log.Flush();
}

class ParseLogFileTest : public ::testing::Test {
 protected:
  std::unique_ptr<ParseLogFile> Log(const std::string& folder, platform::BackgroundLogCut::Runner cuts = {}) {
    return std::make_unique<ParseLogFile>(folder, "Address20240102.txt", "11053112", "1.2.3.4", clock_,
                                          std::move(cuts));
  }
  std::string Folder() const { return (dir_.path() / "Log").string() + "/"; }
  std::string Path() const { return Folder() + "Address20240102.txt"; }
  mode_t Mode(const std::string& path) const {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  test::TempDir dir_{"qgx_parselog"};
  test::ManualClock clock_;
};

// The open file keeps the lines until the next check: a file moved away
// gets the lines of that second, then a new file starts at the path with
// the byte-order mark; so does a file that was emptied.
// Waits for the child's byte on the pipe ready, then kills it with SIGKILL
// and reaps it; closes both ends of the pipe. False when no byte came.
bool KillWhenReady(pid_t child, const int ready[2]) {
  char x;
  const bool came = ::read(ready[0], &x, 1) == 1;
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  return came;
}

TEST_F(ParseLogFileTest, TheFileIsCheckedOnceASecond) {
  auto log = Log(Folder());
  Put(*log, u"一");
  fs::rename(Path(), dir_.path() / "moved.txt");
  clock_.Advance(999ms);
  Put(*log, u"二");
  EXPECT_FALSE(fs::exists(Path()));
  clock_.Advance(1ms);
  Put(*log, u"三");
  EXPECT_EQ(test::ReadFile(dir_.path() / "moved.txt"), std::string(kMark) + Line(u"一") + Line(u"二"));
  EXPECT_EQ(test::ReadFile(Path()), std::string(kMark) + Line(u"三"));

  fs::resize_file(Path(), 0);
  clock_.Advance(1s);
  Put(*log, u"四");
  EXPECT_EQ(test::ReadFile(Path()), std::string(kMark) + Line(u"四"));
}

// A file of `size` bytes that ends in the line `tail`: one long line before
// it, mostly a hole (read as NULs), so that a file of the log's real size
// costs the test neither the time nor the disk to write it.
void WriteGrownFile(const std::string& path, std::uintmax_t size, const std::string& tail) {
  test::WriteFile(path, "");
  fs::resize_file(path, size - tail.size() - 2);
  std::ofstream(path, std::ios::binary | std::ios::app) << "\r\n" << tail;
}

// The last n bytes of the file at path.
std::string Tail(const std::string& path, std::size_t n) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(-static_cast<std::streamoff>(n), std::ios::end);
  std::string text(n, '\0');
  in.read(text.data(), static_cast<std::streamsize>(n));
  return text;
}

// The files beside the log in its folder (a cut's temporary left behind).
std::size_t FilesBeside(const fs::path& folder) {
  std::size_t n = 0;
  for (const auto& entry : fs::directory_iterator(folder)) n += entry.is_regular_file();
  return n - 1;
}

// A day of a busy desk stays whole: the file is cut only once it has grown
// past 96 MB, and then keeps its newest 64 MB.
TEST_F(ParseLogFileTest, ADaysFileUpToItsBoundIsNotCut) {
  fs::create_directories(Folder());
  const std::string old = Line(u"臺北市北投區一心路1號");
  const std::uintmax_t size = 70 * 1024 * 1024;
  WriteGrownFile(Path(), size, old);
  {
    auto log = Log(Folder());
    Put(*log, u"一");
    clock_.Advance(1s);
    Put(*log, u"二");
  }
  EXPECT_EQ(fs::file_size(Path()), size + Line(u"一").size() + Line(u"二").size());
  const std::string newest = old + Line(u"一") + Line(u"二");
  EXPECT_EQ(Tail(Path(), newest.size()), newest);
}

// The writer only notices that the file grew past its bound: the cut runs
// on another thread, every line written meanwhile returns at once and is
// in the cut file, which the next line after the copy puts in place.
TEST_F(ParseLogFileTest, NoWriteWaitsForACutAndNoLineWrittenMeanwhileIsLost) {
  fs::create_directories(Folder());
  const std::string old = Line(u"the newest of the old lines");
  WriteGrownFile(Path(), ParseLogFile::kCutAtBytes, old);
  test::HeldCuts cuts;
  auto log = Log(Folder(), cuts.Runner());
  std::string written;
  for (int i = 0; i < 1000; ++i) {
    const std::u16string address = u"臺北市" + platform::Utf8ToUtf16(std::to_string(i));
    Put(*log, address);  // returns while the cut is held
    written += Line(address);
    if (i == 500) clock_.Advance(1s);  // a check meanwhile changes nothing
  }
  EXPECT_EQ(cuts.Started(), 1u);
  EXPECT_EQ(fs::file_size(Path()), ParseLogFile::kCutAtBytes + written.size());  // not cut yet
  EXPECT_EQ(FilesBeside(Folder()), 0u);

  cuts.Run();
  EXPECT_EQ(fs::file_size(Path()), ParseLogFile::kCutAtBytes + written.size());  // still the old file
  Put(*log, u"二");                                                              // puts the cut file in place
  written += Line(u"二");
  EXPECT_EQ(test::ReadFile(Path()), std::string(kMark) + old + written);
  EXPECT_EQ(Mode(Path()), 0600u);
  EXPECT_EQ(FilesBeside(Folder()), 0u);
  Put(*log, u"三");
  EXPECT_TRUE(test::ReadFile(Path()).ends_with(written + Line(u"三")));
  EXPECT_EQ(cuts.Started(), 1u);
}

// Four threads parse in turns (as through the library's one lock) while a
// cut runs on its own thread: the file ends in every line they wrote, in
// the order they wrote them.
TEST_F(ParseLogFileTest, NoLineIsLostAcrossACutUnderFourWriters) {
  fs::create_directories(Folder());
  const std::string old = Line(u"the newest of the old lines");
  WriteGrownFile(Path(), ParseLogFile::kCutAtBytes, old);
  std::string written;
  {
    ParseLogFile log(Folder(), "Address20240102.txt", "11053112", "1.2.3.4");  // the real clock and cut thread
    std::mutex lock;
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
      writers.emplace_back([&, w] {
        for (int i = 0; i < 5000; ++i) {
          const std::u16string address = platform::Utf8ToUtf16(std::to_string(w) + "-" + std::to_string(i));
          std::lock_guard hold(lock);
          log.Write(Record(address));
          written += Line(address);
        }
      });
    for (auto& t : writers) t.join();
    // Until the cut file is in place, then one line more.
    test::WaitUntil([&] {
      std::lock_guard hold(lock);
      log.Write(Record(u"末"));
      written += Line(u"末");
      log.Flush();
      return fs::file_size(Path()) < ParseLogFile::kKeptBytes;
    });
  }
  const std::string text = test::ReadFile(Path());
  EXPECT_EQ(text, std::string(kMark) + old + written);
  EXPECT_EQ(FilesBeside(Folder()), 0u);
}

// Receivers' addresses are nobody else's business: the folder the log
// creates is 0700, its files (a cut one too) 0600, under the usual umask.
TEST_F(ParseLogFileTest, FilesAndFolderArePrivateWhateverTheUmask) {
  const mode_t umaskBefore = ::umask(022);
  test::HeldCuts cuts;
  {
    auto log = Log(Folder(), cuts.Runner());
    Put(*log, u"一");
    EXPECT_EQ(Mode(Folder()), 0700u);
    EXPECT_EQ(Mode(Path()), 0600u);
    fs::resize_file(Path(), ParseLogFile::kCutAtBytes + 10);
    clock_.Advance(1s);
    Put(*log, u"二");  // starts the cut
    cuts.Run();
    Put(*log, u"三");
    EXPECT_LE(fs::file_size(Path()), kMark.size() + ParseLogFile::kKeptBytes);  // cut
    EXPECT_EQ(Mode(Path()), 0600u);
  }
  ::umask(umaskBefore);
}

// A SIGKILL in the middle of a stream of lines loses no line flushed
// before it; the log opened again after it holds whole lines, in their
// order, then its own next line.
TEST_F(ParseLogFileTest, AKilledProcessLeavesWholeLinesAndLosesNoFlushedOne) {
  const auto address = [](int i) { return u"臺北市" + platform::Utf8ToUtf16(std::to_string(i)) + u"號"; };
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto log = Log(Folder());
    int i = 0;
    for (; i < 1000; ++i) log->Write(Record(address(i)));
    log->Flush();
    (void)::write(ready[1], "x", 1);
    for (;; ++i) log->Write(Record(address(i)));  // until the kill
  }
  ASSERT_TRUE(KillWhenReady(child, ready));
  Put(*Log(Folder()), u"重新啟動");
  const std::string text = test::ReadFile(Path());
  const std::string restart = Line(u"重新啟動");
  ASSERT_TRUE(text.ends_with(restart));
  std::string expected(kMark);
  int i = 0;
  for (; i < 1000; ++i) expected += Line(address(i));
  while (expected.size() < text.size() - restart.size()) expected += Line(address(i++));
  EXPECT_EQ(text, expected + restart);  // nothing torn: the restart's line begins a line
}

// A kill in the middle of a large write to the file can leave a part of
// its last line (the kernel stops copying at a page once a fatal signal is
// pending): the log opened again takes that part back, and its next line
// follows the last whole one. The writer is killed during one of several
// writes of many lines; a kill that happens to fall between two lines is
// tried again.
TEST_F(ParseLogFileTest, ALineTornByAKillIsTakenBackWhenTheLogIsOpenedAgain) {
  fs::create_directories(Folder());
  std::string lines;
  for (int i = 0; lines.size() < 4u * 1024 * 1024; ++i)
    lines += Line(u"臺北市" + platform::Utf8ToUtf16(std::to_string(i)) + u"號");
  std::string torn;
  for (int attempt = 0; attempt < 20 && torn.empty(); ++attempt) {
    fs::remove(Path());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int fd = ::open(Path().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      (void)!::write(fd, kMark.data(), kMark.size());
      (void)!::write(fd, lines.data(), lines.size());
      (void)!::write(ready[1], "x", 1);
      for (int i = 0; i < 8; ++i) (void)!::write(fd, lines.data(), lines.size());  // the kill comes meanwhile
      ::pause();
      ::_exit(0);
    }
    ASSERT_TRUE(KillWhenReady(child, ready));
    std::string text = test::ReadFile(Path());
    if (!text.ends_with("\r\n")) torn = std::move(text);
  }
  ASSERT_FALSE(torn.empty()) << "no kill fell inside a line";
  const std::string whole = torn.substr(0, torn.rfind('\n') + 1);
  ASSERT_EQ(whole.substr(0, kMark.size() + lines.size()), std::string(kMark) + lines);

  Put(*Log(Folder()), u"下一行");
  const std::string text = test::ReadFile(Path());
  EXPECT_EQ(text.size(), whole.size() + Line(u"下一行").size()) << torn.size() - whole.size() << " bytes torn";
  EXPECT_TRUE(text == whole + Line(u"下一行")) << "the next line is glued to the torn one";
}

}  // namespace
}  // namespace qgx::addressparser
