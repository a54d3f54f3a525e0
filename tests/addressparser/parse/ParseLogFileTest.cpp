// The parse-log file of one preparation: kept open and checked once a
// second (in simulated time), bounded to its newest 5 MB, private whatever
// the umask, and complete up to the last parse when the process is killed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "addressparser/parse/ParseLog.h"
#include "addressparser/record/ParseResult.h"
#include "support/FileText.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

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

std::string Line(std::u16string_view address) {
  return FormatParseLogLine(Record(address), "11053112", "1.2.3.4");
}

class ParseLogFileTest : public ::testing::Test {
 protected:
  std::unique_ptr<ParseLogFile> Log(const std::string& folder) {
    return std::make_unique<ParseLogFile>(folder, "Address20240102.txt", "11053112", "1.2.3.4", clock_);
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
TEST_F(ParseLogFileTest, TheFileIsCheckedOnceASecond) {
  auto log = Log(Folder());
  log->Write(Record(u"一"));
  fs::rename(Path(), dir_.path() / "moved.txt");
  clock_.Advance(999ms);
  log->Write(Record(u"二"));
  EXPECT_FALSE(fs::exists(Path()));
  clock_.Advance(1ms);
  log->Write(Record(u"三"));
  EXPECT_EQ(test::ReadFile(dir_.path() / "moved.txt"), std::string(kMark) + Line(u"一") + Line(u"二"));
  EXPECT_EQ(test::ReadFile(Path()), std::string(kMark) + Line(u"三"));

  fs::resize_file(Path(), 0);
  clock_.Advance(1s);
  log->Write(Record(u"四"));
  EXPECT_EQ(test::ReadFile(Path()), std::string(kMark) + Line(u"四"));
}

// As the service log: the file keeps its newest 5 MB of whole lines, checked
// when it is opened and once a second; the cut file starts with the mark.
TEST_F(ParseLogFileTest, TheFileKeepsItsNewestFiveMegabytes) {
  fs::create_directories(Folder());
  const std::string line = Line(std::u16string(100, u'路'));  // 300-odd bytes
  std::string big(kMark);
  for (int i = 0; big.size() < ParseLogFile::kKeptBytes + 100000; ++i) big += line;
  big += "\"the newest of the old lines\"\r\n";
  test::WriteFile(Path(), big);

  auto log = Log(Folder());
  log->Write(Record(u"一"));
  std::string text = test::ReadFile(Path());
  ASSERT_TRUE(text.starts_with(kMark));
  EXPECT_LE(text.size() - kMark.size(), static_cast<std::size_t>(ParseLogFile::kKeptBytes) + Line(u"一").size());
  EXPECT_GT(text.size(), static_cast<std::size_t>(ParseLogFile::kKeptBytes) - line.size());
  EXPECT_TRUE(text.substr(kMark.size()).starts_with(line));  // whole lines only
  EXPECT_TRUE(text.ends_with("\"the newest of the old lines\"\r\n" + Line(u"一")));

  // Grown again beyond the size: cut at the next check, not before.
  for (std::size_t n = 0; n < ParseLogFile::kKeptBytes; n += line.size())
    log->Write(Record(std::u16string(100, u'路')));
  EXPECT_GT(fs::file_size(Path()), static_cast<std::uintmax_t>(ParseLogFile::kKeptBytes) + 1000);
  clock_.Advance(1s);
  log->Write(Record(u"二"));
  text = test::ReadFile(Path());
  EXPECT_LE(text.size(), kMark.size() + ParseLogFile::kKeptBytes + Line(u"二").size());
  EXPECT_TRUE(text.starts_with(std::string(kMark) + line));
  EXPECT_TRUE(text.ends_with(line + Line(u"二")));
}

// Receivers' addresses are nobody else's business: the folder the log
// creates is 0700, its files (a cut one too) 0600, under the usual umask.
TEST_F(ParseLogFileTest, FilesAndFolderArePrivateWhateverTheUmask) {
  const mode_t umaskBefore = ::umask(022);
  {
    auto log = Log(Folder());
    log->Write(Record(u"一"));
    EXPECT_EQ(Mode(Folder()), 0700u);
    EXPECT_EQ(Mode(Path()), 0600u);
    fs::resize_file(Path(), ParseLogFile::kKeptBytes + 10);
    clock_.Advance(1s);
    log->Write(Record(u"二"));
    EXPECT_LE(fs::file_size(Path()), kMark.size() + ParseLogFile::kKeptBytes + Line(u"二").size());  // cut
    EXPECT_EQ(Mode(Path()), 0600u);
  }
  ::umask(umaskBefore);
}

// Nothing is buffered: every line written before a SIGKILL is in the file.
TEST_F(ParseLogFileTest, AKilledProcessLosesNoLine) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto log = Log(Folder());
    for (int i = 0; i < 1000; ++i) log->Write(Record(u"臺北市" + std::u16string(1, u'0' + i % 10)));
    (void)::write(ready[1], "x", 1);
    ::pause();
    ::_exit(0);
  }
  char x;
  ASSERT_EQ(::read(ready[0], &x, 1), 1);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  std::string expected(kMark);
  for (int i = 0; i < 1000; ++i) expected += Line(u"臺北市" + std::u16string(1, u'0' + i % 10));
  EXPECT_EQ(test::ReadFile(Path()), expected);
}

}  // namespace
}  // namespace qgx::addressparser
