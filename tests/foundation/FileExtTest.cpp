// File helpers: retries and their messages, masks, listings, tree deletion.
#include "foundation/base/FileExt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "foundation/base/Exception.h"
#include "support/FileText.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

namespace qgx {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

using qgx::test::ReadFile;
using qgx::test::WriteFile;

// The message of the qgx::Exception that f raises, or "<none>".
std::string MessageOf(const std::function<void()>& f) {
  // Only qgx::Exception is caught; any other exception passes through MessageOf and fails the
  // test.
  try {
    f();
  } catch (const Exception& e) {
    return e.what();
  }
  return "<none>";
}

// Far more than any retry here needs; on the simulated clock it costs nothing.
constexpr std::uint32_t kPatientMs = 30000;
// The pause each retry helper takes between tries; the expected pause lists below are built from
// it.
constexpr milliseconds kPause(200);

// The retries pause on a simulated clock for the life of this object, so a
// test sees each pause they took and makes things happen between them.
class SimulatedRetryClock {
 public:
  // Installs clock_ for every file retry until the destructor clears the hook, so no later test
  // pauses on a clock that no longer exists.
  SimulatedRetryClock() { SetFileRetryClock(&clock_); }
  ~SimulatedRetryClock() { SetFileRetryClock(nullptr); }
  // Copying is refused because a copy's destructor would clear the hook while the original is
  // still in use, and the hook's lambda captures this.
  SimulatedRetryClock(const SimulatedRetryClock&) = delete;
  SimulatedRetryClock& operator=(const SimulatedRetryClock&) = delete;

  // The pauses f took.
  std::vector<milliseconds> PausesOf(const std::function<void()>& f) {
    // The clock keeps every pause since it was made, so the count before f marks where f's own
    // pauses begin.
    const std::size_t before = clock_.Sleeps().size();
    f();
    const auto all = clock_.Sleeps();
    return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
  }
  // Runs once, after the given number of pauses from now.
  void AfterPauses(std::size_t pauses, std::function<void()> what) {
    // An absolute count: with 5 pauses already recorded, AfterPauses(3, ...) fires when the clock
    // reaches 8. In the folder test the parent then exists by the third pause, so the try after it
    // succeeds.
    const std::size_t at = clock_.Sleeps().size() + pauses;
    auto done = std::make_shared<bool>(false);  // the clock runs copies of the hook
    clock_.OnSleep([this, at, what = std::move(what), done] {
      // The hook stays installed after it fires; the flag makes every later call a no-op.
      if (!*done && clock_.Sleeps().size() >= at) {
        *done = true;
        what();
      }
    });
  }

 private:
  // Records each requested pause instead of sleeping, which is why long time-outs cost nothing
  // here.
  test::ManualClock clock_;
};

using Pauses = std::vector<milliseconds>;

TEST(FileExt, PathTextHelpers) {
  // A '/' is added only when the text does not already end with one, and empty text stays empty.
  EXPECT_EQ(AddTrailingDelimiter("/a/b"), "/a/b/");
  EXPECT_EQ(AddTrailingDelimiter("/a/b/"), "/a/b/");
  EXPECT_EQ(AddTrailingDelimiter("http://h/x", true), "http://h/x/");
  // Even with the second argument true, a backslash is not counted as a delimiter, so a '/' is
  // still added.
  EXPECT_EQ(AddTrailingDelimiter("a\\", true), "a\\/");
  EXPECT_EQ(AddTrailingDelimiter(""), "");

  // Only the last extension is dropped, so "address.sqlite.new" keeps ".sqlite". A dot in a folder
  // name is ignored, a name that starts with a dot is all extension, and a path ending in '/' has
  // no name.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"/opt/qgx/QGX_SERVICE", "QGX_SERVICE"},
      {"Data/address.sqlite.new", "address.sqlite"},
      {"a.b/c", "c"},
      {".profile", ""},
      {"dir/", ""},
      {"檔案.txt", "檔案"},
  };
  for (const auto& [in, out] : names) EXPECT_EQ(ExtractFileNameNoExt(in), out) << in;
}

// Matching ignores letter case. "*.*" matches names with no dot, "?" matches exactly one
// character, a multi-byte one included, and "abc.*" matches "abc" itself but not "abcd".
TEST(FileExt, MasksFollowTheWindowsRules) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  };
  // clang-format off
  const Case cases[] = {
      {"readme", "*.*", true},        {"a.txt", "*.*", true},        {".hidden", "*.*", true},
      {"a.txt", "*.TXT", true},       {"A.TXT", "*.txt", true},      {"Qgx_1.zip", "qgx_*.ZIP", true},
      {"a.txt.bak", "*.txt", false},  {"a.txt", "?.txt", true},      {"ab.txt", "?.txt", false},
      {"中.txt", "?.txt", true},      {"abc", "abc.*", true},        {"abc.d", "abc.*", true},
      {"abcd", "abc.*", false},       {"file", "*", true},           {"a.ed", "*.ed", true},
      {"aed", "*.ed", false},         {"x.qgx_backup", "*.qgx_backup", true},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

TEST(FileExt, FolderRetriesAndTheirMessages) {
  test::TempDir dir;
  SimulatedRetryClock clock;
  const std::string existing = dir.path().string();
  // A folder that already exists succeeds at the first try with no pause.
  EXPECT_EQ(clock.PausesOf([&] { EXPECT_TRUE(MakeDirRetry(existing, true, 3000)); }), Pauses{});

  // A time-out of 0 still gives one try and one pause, no more.
  const std::string orphan = dir / "missing/child";
  EXPECT_EQ(clock.PausesOf([&] { EXPECT_FALSE(MakeDirRetry(orphan, false, 0)); }), Pauses{kPause});
  // The time-out is counted from the first try, and tries go on while no
  // more of it has passed: 3,000 ms make 16 pauses of 200 ms.
  EXPECT_EQ(clock.PausesOf([&] { EXPECT_FALSE(MakeDirRetry(orphan, false, 3000)); }), Pauses(16, kPause));
  // With RaiseOnFail the system's refusal is passed on at once, not waited out.
  std::string message;
  EXPECT_EQ(clock.PausesOf([&] { message = MessageOf([&] { MakeDirRetry(orphan, true, kPatientMs); }); }), Pauses{});
  // The path is quoted with a '/' appended, followed by the system's error text.
  EXPECT_EQ(message, "Make dir \"" + orphan + "/\": No such file or directory");

  // Without it the next try succeeds once another party has made the parent.
  clock.AfterPauses(3, [&] { fs::create_directory(dir / "missing"); });
  EXPECT_EQ(clock.PausesOf([&] { EXPECT_TRUE(MakeDirRetry(orphan, false, kPatientMs)); }), Pauses(3, kPause));
  EXPECT_TRUE(fs::is_directory(orphan));

  // A folder that is not empty: refused at once with RaiseOnFail, else it
  // stays until it is emptied.
  WriteFile(orphan + "/f", "x");
  EXPECT_EQ(clock.PausesOf([&] { message = MessageOf([&] { RemoveDirRetry(orphan, true, kPatientMs); }); }), Pauses{});
  EXPECT_EQ(message, "Remove dir \"" + orphan + "/\": Directory not empty");
  EXPECT_TRUE(fs::exists(orphan));
  // The file is removed during the second pause, so the try after it finds the folder empty.
  clock.AfterPauses(2, [&] { fs::remove(orphan + "/f"); });
  EXPECT_EQ(clock.PausesOf([&] { EXPECT_TRUE(RemoveDirRetry(orphan, false, kPatientMs)); }), Pauses(2, kPause));
  EXPECT_FALSE(fs::exists(orphan));
  // A folder that is already gone counts as removed, with no pause.
  EXPECT_EQ(clock.PausesOf([&] { EXPECT_TRUE(RemoveDirRetry(orphan, true, 3000)); }), Pauses{});

  // A folder that cannot come, for a reason no retry mends, reaches the time-out message.
  WriteFile(dir / "plainfile", "x");
  // A plain file in the folder's place is not reported with the system's text as a missing parent
  // is; it ends in the generic "fail." message.
  EXPECT_EQ(MessageOf([&] { MakeDirRetry(dir / "plainfile", true, 0); }),
            "Make dir \"" + dir / "plainfile" + "/\" fail.");

  const std::string deep = dir / "x/y/z";
  // Every missing level of the path is created in one call.
  EXPECT_TRUE(ForceDirs(deep, true));
  EXPECT_TRUE(fs::is_directory(deep));
}

TEST(FileExt, DeleteFileRetryRemovesLinksNotTargetsAndReportsWhatStays) {
  test::TempDir dir;
  SimulatedRetryClock clock;
  const std::string target = dir / "target.txt";
  WriteFile(target, "keep");
  fs::create_symlink(target, dir / "link");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  // Only the links are removed, a dangling one included; symlink_status looks at the link itself,
  // and the target keeps its content.
  EXPECT_TRUE(DeleteFileRetry(dir / "link", true, 3000));
  EXPECT_TRUE(DeleteFileRetry(dir / "dangling", true, 3000));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "dangling")));
  EXPECT_EQ(ReadFile(target), "keep");
  // A file that is already gone counts as deleted, with no pause.
  EXPECT_EQ(clock.PausesOf([&] { EXPECT_TRUE(DeleteFileRetry(dir / "link", true, 3000)); }), Pauses{});

  // A folder in the file's place cannot be deleted as a file.
  const std::string folder = dir / "folder";
  fs::create_directory(folder);
  // Without RaiseOnFail the refusal is only a false result; with it, the generic message is
  // thrown.
  EXPECT_FALSE(DeleteFileRetry(folder, false, 0));
  EXPECT_EQ(MessageOf([&] { DeleteFileRetry(folder, true, 0); }), "Delete file \"" + folder + "\" fail.");
}

TEST(FileExt, CopyFileRetryReportsEveryFailureWithItsMessage) {
  test::TempDir dir;
  const std::string src = dir / "src.bin";
  const std::string dst = dir / "dst.bin";
  WriteFile(src, std::string("new\0content", 11));
  WriteFile(dst, "old");

  struct Case {
    std::string src, dst, message;
  };
  // A missing destination folder is quoted as the folder part of the path, ending in '/'. A
  // destination that is a folder gets the generic copy message.
  const std::vector<Case> cases = {
      {dir / "none.bin", dst, "Source file \"" + dir / "none.bin" + "\" not exists."},
      {src, dir / "no/dst.bin", "Destination file path \"" + dir / "no/" + "\" not exists."},
      // dst existed before (as a folder), yet the copy failed: that is a failure.
      {src, dir.path().string(), "Copy file \"" + src + "\" to \"" + dir.path().string() + "\" fail."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageOf([&] { CopyFileRetry(c.src, c.dst, true, 0); }), c.message);
    // The same failures without RaiseOnFail only return false.
    EXPECT_FALSE(CopyFileRetry(c.src, c.dst, false, 0));
  }
  EXPECT_EQ(ReadFile(dst), "old");  // untouched by the failures
  const std::string blocked = dir / "blocked";
  fs::create_directory(blocked);
  WriteFile(blocked + "/x", "x");
  // A non-empty folder as the destination fails as well.
  EXPECT_FALSE(CopyFileRetry(src, blocked, false, 0));

  // The source is made two days old so that equal times afterwards show the modification time was
  // copied, not just set to now.
  fs::last_write_time(src, fs::file_time_type::clock::now() - std::chrono::hours(48));
  EXPECT_TRUE(CopyFileRetry(src, dst, true, 3000));
  EXPECT_EQ(ReadFile(dst), ReadFile(src));
  EXPECT_EQ(fs::last_write_time(dst), fs::last_write_time(src));
  // No temporary copy stays behind, also after the failed tries.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("src.bin", "dst.bin", "blocked"));
}

// Builds three top-level files, two nested folders and one more folder, each file with its own
// size and age in hours, so orders by name, path, age and size each give a distinct list.
class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path().string() + "/";
    fs::create_directories(root_ + "sub/deeper");
    fs::create_directories(root_ + "Another");
    File("b.txt", 30, 300);
    File("a.TXT", 10, 100);
    File("noext", 20, 200);
    File("sub/c.txt", 10, 400);
    File("sub/deeper/d.log", 40, 500);
    File("Another/e.txt", 10, 600);
  }
  // Writes size bytes of 'x' and sets the modification time ageHours into the past.
  void File(const std::string& rel, std::size_t size, int ageHours) {
    WriteFile(root_ + rel, std::string(size, 'x'));
    fs::last_write_time(root_ + rel, fs::file_time_type::clock::now() - std::chrono::hours(ageHours));
  }
  // Lists files under root_ into a fresh vector.
  std::vector<std::string> Files(const std::string& mask, bool recursive, unsigned options, int order) {
    std::vector<std::string> list;
    ListFiles(root_, list, mask, recursive, options, order);
    return list;
  }

  test::TempDir dir_;
  std::string root_;
};

// Going by the expected lists, orders 0 and 1 sort by name up and down and 2 and 3 by relative
// path up and down. loRelativeDir|loName|loExt gives paths relative to the root, loName alone
// gives the name without extension, loExt alone gives the extension with its dot, and no options
// give full paths.
TEST_F(ListingTest, SortOrdersAndOptions) {
  using ::testing::ElementsAre;
  const unsigned rel = loRelativeDir | loName | loExt;
  EXPECT_THAT(Files("*.*", false, rel, 0), ElementsAre("a.TXT", "b.txt", "noext"));
  EXPECT_THAT(Files("*.*", false, rel, 1), ElementsAre("noext", "b.txt", "a.TXT"));
  EXPECT_THAT(Files("*.txt", true, rel, 2), ElementsAre("Another/e.txt", "a.TXT", "b.txt", "sub/c.txt"));
  EXPECT_THAT(Files("*.txt", true, rel, 3), ElementsAre("sub/c.txt", "b.txt", "a.TXT", "Another/e.txt"));
  // Oldest first; newest first.
  EXPECT_THAT(Files("*.*", true, rel, 4),
              ElementsAre("Another/e.txt", "sub/deeper/d.log", "sub/c.txt", "b.txt", "noext", "a.TXT"));
  EXPECT_THAT(Files("*.*", true, rel, 5),
              ElementsAre("a.TXT", "noext", "b.txt", "sub/c.txt", "sub/deeper/d.log", "Another/e.txt"));
  // Equal sizes go by relative path, ascending for 6 and descending for 7.
  EXPECT_THAT(Files("*.*", true, rel, 6),
              ElementsAre("Another/e.txt", "a.TXT", "sub/c.txt", "noext", "b.txt", "sub/deeper/d.log"));
  EXPECT_THAT(Files("*.*", true, rel, 7),
              ElementsAre("sub/deeper/d.log", "b.txt", "noext", "sub/c.txt", "a.TXT", "Another/e.txt"));
  // Parts of the text.
  EXPECT_THAT(Files("*.*", false, loName, 0), ElementsAre("a", "b", "noext"));
  EXPECT_THAT(Files("*.*", false, loExt, 0), ElementsAre(".TXT", ".txt", ""));
  EXPECT_THAT(Files("*.log", true, 0, 2), ElementsAre(root_ + "sub/deeper/d.log"));
  EXPECT_THAT(Files("*.log", true, loRootDir | loName, 2), ElementsAre(root_ + "d"));

  std::vector<std::string> dirs{"kept"};
  // Folders are appended after what the vector already holds; an empty mask lists every folder,
  // nested ones included.
  ListDirs(root_, dirs, "", true, rel, 2);
  EXPECT_THAT(dirs, ElementsAre("kept", "Another", "sub", "sub/deeper"));
  std::vector<std::string> none;
  // A root that does not exist gives an empty list, not an exception.
  ListFiles(root_ + "missing", none, "*.*", true, 0, 0);
  EXPECT_TRUE(none.empty());
}

// Records are filled in the same order as the texts. RelativeDir is empty for the root and ends in
// '/' below it, and Name keeps its extension.
TEST_F(ListingTest, EmptyOptionsGiveFullPathsDirectFileFirstAndRecordsFollowTheTexts) {
  test::TempDir other;
  const std::string r = other.path().string() + "/";
  fs::create_directory(r + "sub");
  WriteFile(r + "a.txt", "12345");
  WriteFile(r + "sub/z.txt", "1");
  std::vector<std::string> list;
  std::vector<FileRecord> records;
  ListFiles(r, list, "", true, 0, 2, &records);
  EXPECT_THAT(list, ::testing::ElementsAre(r + "a.txt", r + "sub/z.txt"));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].RelativeDir, "");
  EXPECT_EQ(records[0].Size, 5);
  EXPECT_EQ(records[1].RelativeDir, "sub/");
  EXPECT_EQ(records[1].Name, "z.txt");
  EXPECT_EQ(records[1].Size, 1);
}

TEST(FileExt, DeleteDirTreeNeverFollowsLinksOutOfItsTree) {
  test::TempDir outside;
  const std::string outFile = outside / "precious.txt";
  WriteFile(outFile, "precious");
  fs::create_directory(outside / "dir");
  WriteFile(outside / "dir/inner.txt", "inner");

  test::TempDir holder;
  const std::string tree = holder / "tree";
  fs::create_directories(tree + "/one/two/three");
  WriteFile(tree + "/top.txt", "t");
  WriteFile(tree + "/one/two/three/deep.txt", "d");
  fs::create_symlink(outFile, tree + "/one/file_link");
  fs::create_symlink(outside / "dir", tree + "/one/two/dir_link");
  fs::create_symlink(tree + "/gone", tree + "/dangling");

  // Links inside the tree are removed as links, whether they point at a file, at a folder or
  // nowhere, and what they point at is left intact.
  DeleteDirTree(tree, true, true);
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(ReadFile(outFile), "precious");
  EXPECT_EQ(ReadFile(outside / "dir/inner.txt"), "inner");

  // A tree that is itself a link loses only the link.
  const std::string linkedTree = holder / "linked";
  fs::create_directory_symlink(outside.path(), linkedTree);
  // Given with a trailing '/', a tree that is itself a link to a folder still loses only the link.
  DeleteDirTree(linkedTree + "/", true, true);
  EXPECT_FALSE(fs::exists(fs::symlink_status(linkedTree)));
  EXPECT_EQ(ReadFile(outFile), "precious");
}

TEST(FileExt, SizesAndSystemFolders) {
  test::TempDir dir;
  WriteFile(dir / "f", std::string(1234, 'x'));
  // A folder and a missing path both give size 0.
  EXPECT_EQ(FileSizeOf(dir / "f"), 1234);
  EXPECT_EQ(FileSizeOf(dir.path().string()), 0);
  EXPECT_EQ(FileSizeOf(dir / "missing"), 0);

  // TMPDIR is saved and put back afterwards, so later tests see the value they started with.
  const char* saved = std::getenv("TMPDIR");
  const std::string keep = saved ? saved : "";
  setenv("TMPDIR", dir.path().c_str(), 1);
  // GetTempDir takes TMPDIR with a '/' added and falls back to "/" when TMPDIR names no folder.
  EXPECT_EQ(GetTempDir(), dir.path().string() + "/");
  setenv("TMPDIR", (dir / "missing").c_str(), 1);
  EXPECT_EQ(GetTempDir(), "/");
  if (saved)
    setenv("TMPDIR", keep.c_str(), 1);
  else
    unsetenv("TMPDIR");

  setenv("QGX_APP_DIR", dir.path().c_str(), 1);
  // The app folder comes from QGX_APP_DIR, with a '/' added.
  EXPECT_EQ(GetAppDir(), dir.path().string() + "/");
  unsetenv("QGX_APP_DIR");
}

TEST(FileExt, NewFilesAndPrivateFoldersAreNeverOnesThatWereThere) {
  test::TempDir dir("qgx_fileext");
  const std::string file = dir / "package.new";
  // The new file is created with owner read and write only.
  EXPECT_TRUE(WriteNewFile(file, "bytes"));
  EXPECT_EQ(ReadFile(file), "bytes");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // A name that is taken, by a file or by a link, is left alone.
  EXPECT_FALSE(WriteNewFile(file, "other"));
  EXPECT_EQ(ReadFile(file), "bytes");
  WriteFile(dir / "target", "target");
  fs::create_symlink(dir / "target", dir / "link");
  // A link is refused even when its target exists, and the target keeps its content.
  EXPECT_FALSE(WriteNewFile(dir / "link", "through"));
  EXPECT_EQ(ReadFile(dir / "target"), "target");
  EXPECT_FALSE(WriteNewFile(dir / "missing/file", "x"));

  // Each call with the same prefix makes a different folder whose name starts with the prefix. It
  // ends in '/', is open to the owner only, and an empty result means the parent is missing.
  const std::string a = CreatePrivateDir(dir / "QGX_1.9.7_");
  const std::string b = CreatePrivateDir(dir / "QGX_1.9.7_");
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  EXPECT_EQ(a.back(), '/');
  EXPECT_THAT(a, ::testing::StartsWith(dir / "QGX_1.9.7_"));
  EXPECT_EQ(fs::status(a).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(CreatePrivateDir(dir / "missing/QGX_"), "");
}

}  // namespace
}  // namespace qgx
