// The program's own files: what another local user may have left in a
// folder of the program (a link, a hard link, a FIFO, a file of its own) is
// never opened, and a folder is made or tightened to the owner alone.
#include "platform/OwnFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/FileHandle.h"
#include "platform/LogAppender.h"
#include "support/FileText.h"
#include "support/TempDir.h"

namespace qgx::platform {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 01;
}

// What lies at the name "log" before the program opens it, and whether the
// program may take it.
struct Placed {
  const char* what;
  std::function<void(const test::TempDir&)> place;  // makes dir/"log"
  bool taken;
};

const Placed kPlaced[] = {
    {"nothing", [](const test::TempDir&) {}, true},
    {"its own file", [](const test::TempDir& d) { test::WriteFile(d / "log", "a\r\n"); }, true},
    {"a link to a file", [](const test::TempDir& d) { fs::create_symlink(d / "victim", d / "log"); }, false},
    {"a dangling link", [](const test::TempDir& d) { fs::create_symlink(d / "missing", d / "log"); }, false},
    {"a hard link", [](const test::TempDir& d) { fs::create_hard_link(d / "victim", d / "log"); }, false},
    {"a FIFO", [](const test::TempDir& d) { ASSERT_EQ(::mkfifo((d / "log").c_str(), 0600), 0); }, false},
    {"a folder", [](const test::TempDir& d) { fs::create_directory(d / "log"); }, false},
    {"another user's file",
     [](const test::TempDir& d) {
       test::WriteFile(d / "log", "a\r\n");
       ASSERT_EQ(::chown((d / "log").c_str(), kNobody, kNobody), 0);
     },
     false},
};

// Whatever was placed, the victim beside it keeps its bytes: the appender
// of the logs writes only into a file of its own, and a FIFO without a
// reader does not hold it.
TEST(OwnFile, ALogIsAppendedOnlyToAFileOfItsOwn) {
  for (const Placed& p : kPlaced) {
    if (std::string(p.what) == "another user's file" && ::geteuid() != 0) continue;
    const test::TempDir dir("qgx_own_file");
    test::WriteFile(dir / "victim", "victim\n");
    p.place(dir);
    for (const bool keepOpen : {false, true}) {
      LogAppender log({.keepOpen = keepOpen});
      int error = 0;
      EXPECT_EQ(log.Append(dir / "log", "b\r\n", error), p.taken) << p.what;
      if (!p.taken) {
        EXPECT_NE(error, 0) << p.what;
      }
    }
    EXPECT_EQ(test::ReadFile(dir / "victim"), "victim\n") << p.what;
    // The cut to the newest lines reads no file but its own either.
    EXPECT_EQ(KeepNewestLogLines(dir / "log", 1, {}, std::nullopt, false), p.taken && fs::exists(dir / "log"))
        << p.what;
    EXPECT_EQ(test::ReadFile(dir / "victim"), "victim\n") << p.what;
  }
}

// What a check of a folder at start finds: every entry OpenOwnFile would
// refuse, each with what it is, but a folder of the program's own (nothing
// opens a folder as a file); a hard link counts on both its names.
TEST(OwnFile, ForeignEntriesAreWhatTheProgramWouldRefuseToOpen) {
  for (const Placed& p : kPlaced) {
    if (std::string(p.what) == "another user's file" && ::geteuid() != 0) continue;
    const test::TempDir dir("qgx_own_file");
    test::WriteFile(dir / "victim", "victim\n");
    p.place(dir);
    std::set<std::string> found;
    for (const ForeignEntry& e : ForeignEntries(dir.path())) {
      found.insert(fs::path(e.path).filename().string());
      EXPECT_EQ(fs::path(e.path).parent_path(), dir.path()) << p.what;
      EXPECT_FALSE(e.why.empty()) << p.what;
    }
    std::set<std::string> expected;
    if (!p.taken && std::string(p.what) != "a folder") expected.insert("log");
    if (std::string(p.what) == "a hard link") expected.insert("victim");
    EXPECT_EQ(found, expected) << p.what;
    const std::vector<std::string> own = OwnFileNames(dir.path());
    EXPECT_EQ(std::find(own.begin(), own.end(), "log") != own.end(), p.taken && fs::exists(dir / "log")) << p.what;
  }
  const std::vector<ForeignEntry> none = ForeignEntries("/nonexistent/qgx");
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].path, "/nonexistent/qgx");
}

TEST(OwnFile, OpenOwnFileTellsALinkFromAnyOtherForeignFile) {
  const test::TempDir dir("qgx_own_file");
  test::WriteFile(dir / "victim", "victim\n");
  fs::create_symlink(dir / "victim", dir / "link");
  EXPECT_EQ(OpenOwnFile((dir / "link").c_str(), O_WRONLY | O_APPEND), -1);
  EXPECT_EQ(errno, ELOOP);
  fs::create_hard_link(dir / "victim", dir / "hard");
  EXPECT_EQ(OpenOwnFile((dir / "hard").c_str(), O_WRONLY | O_APPEND), -1);
  EXPECT_EQ(errno, EPERM);
  const UniqueFd own(OpenOwnFile((dir / "new").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
  ASSERT_TRUE(own.valid());
  EXPECT_EQ(::fcntl(own.get(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_TRUE(IsOwnFileOrMissing(dir / "new"));
  EXPECT_TRUE(IsOwnFileOrMissing(dir / "none"));
  EXPECT_FALSE(IsOwnFileOrMissing(dir / "link"));
}

// A missing folder is made 0700 and an open one tightened; a link, a file
// and another user's folder are refused with the reason.
TEST(OwnFile, APrivateFolderIsMadeOrTightenedAndAForeignOneRefused) {
  const test::TempDir dir("qgx_own_folder");
  EXPECT_EQ(MakeOwnPrivateFolder(dir / "new"), "");
  EXPECT_EQ(ModeOf(dir / "new"), 0700u);
  fs::create_directory(dir / "open");
  ASSERT_EQ(::chmod((dir / "open").c_str(), 01777), 0);
  EXPECT_EQ(MakeOwnPrivateFolder(dir / "open"), "");
  EXPECT_EQ(ModeOf(dir / "open"), 0700u);

  fs::create_symlink(dir / "open", dir / "link");
  EXPECT_NE(MakeOwnPrivateFolder(dir / "link").find("not a folder"), std::string::npos);
  test::WriteFile(dir / "file", "");
  EXPECT_NE(MakeOwnPrivateFolder(dir / "file").find("not a folder"), std::string::npos);
  if (::geteuid() == 0) {
    fs::create_directory(dir / "theirs");
    ASSERT_EQ(::chmod((dir / "theirs").c_str(), 0777), 0);
    ASSERT_EQ(::chown((dir / "theirs").c_str(), kNobody, kNobody), 0);
    EXPECT_NE(MakeOwnPrivateFolder(dir / "theirs").find("another user"), std::string::npos);
    EXPECT_EQ(ModeOf(dir / "theirs"), 0777u);
  }
}

}  // namespace
}  // namespace qgx::platform
