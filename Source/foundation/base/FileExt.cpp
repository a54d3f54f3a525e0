/*
 * Implements the file-system helpers declared beside it with POSIX calls and std::filesystem. The
 * make, remove, copy and delete routines each pass an attempt lambda and an effect test to Retry,
 * which pauses on the clock set by SetFileRetryClock, or on the system clock when none is set.
 * With raiseOnFail a failure becomes a qgx::Exception; without it, only a false result. A listing
 * runs List, then Collect (walk and MatchesMask), then SortRecords, then ListedText, and
 * DeleteDirTree is built from those listings and the delete retries. The only shared state is the
 * atomic retry-clock pointer.
 */
#include "foundation/base/FileExt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <system_error>

#include "foundation/base/Exception.h"
#include "platform/AppDir.h"
#include "platform/Clock.h"
#include "platform/FileHandle.h"
#include "platform/Text.h"

namespace qgx {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds kRetryPause(200);
constexpr uint32_t kForceDirsTimeoutMs = 3000;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Read on every retry and written by SetFileRetryClock from any thread, hence atomic; null selects
// the system clock.
std::atomic<platform::Clock*> retryClock{nullptr};

platform::Clock& RetryClock() {
  platform::Clock* clock = retryClock.load();
  return clock != nullptr ? *clock : platform::SystemClock();
}

// The retry pattern: the first try is immediate, then one pause after every
// failed try, while no more than timeoutMs have passed since the first.
// Returns whether done() holds at the end.
bool Retry(uint32_t timeoutMs, const std::function<void()>& attempt, const std::function<bool()>& done) {
  platform::Clock& clock = RetryClock();
  // The difference is taken in uint32_t, so the elapsed time stays right even when the tick
  // counter wraps between start and now.
  const uint32_t start = clock.TickCount();
  // With timeoutMs 3000 and attempts that take no time, tries run at 0, 200, …, 3000 ms, sixteen
  // in all. The pause after the last one brings the clock to 3200, which ends the loop before the
  // final done() check. An exception thrown by attempt leaves through here.
  do {
    attempt();
    if (done()) return true;
    clock.SleepFor(kRetryPause);
  } while (static_cast<uint32_t>(clock.TickCount() - start) <= timeoutMs);
  return done();
}

bool DirExists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Present in any form, a dangling link included.
bool EntryExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string WithoutTrailingDelimiter(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Folder part of a path, with its trailing "/" ("" when there is none).
std::string ExtractFilePath(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// One copy attempt: src into a fresh temporary file beside dst, which then
// replaces dst in one rename. Leaves no temporary file behind.
bool CopyOnce(const std::string& src, const std::string& dst) {
  platform::UniqueFd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (!in.valid() || ::fstat(in.get(), &st) != 0) return false;

  std::string dstName = dst.substr(dst.find_last_of('/') + 1);
  // The temporary file starts with a dot and lies in dst's folder, so the final rename stays
  // within one file system; mkostemp fills in the X's and creates the file exclusively.
  std::string tmp = ExtractFilePath(dst) + "." + dstName + ".XXXXXX";
  platform::UniqueFd out(::mkostemp(tmp.data(), O_CLOEXEC));
  if (!out.valid()) return false;

  bool ok = true;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    // A read interrupted by a signal is repeated. Any other error ends the loop with ok false, and
    // 0 is end of file.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!platform::WriteAll(out.get(), std::string_view(buffer, static_cast<std::size_t>(n)))) {
      ok = false;
      break;
    }
  }
  // Like the platform's copy, the copy keeps the source's mode and write time.
  if (ok) ok = ::fchmod(out.get(), st.st_mode & 07777) == 0;
  if (ok) {
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ok = ::futimens(out.get(), times) == 0;
  }
  // Close runs first so the descriptor is closed on every path, and an error at close still fails
  // the copy before the rename.
  ok = out.Close() && ok;
  if (ok) ok = ::rename(tmp.c_str(), dst.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

// Code points of a UTF-8 text (a stray byte stands for itself), ASCII letters
// upper-cased, so that masks compare ignoring case and "?" takes one character.
std::u32string FoldedCodePoints(const std::string& text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    // DecodeUtf8 advances i past a valid sequence. A negative result marks invalid input, and the
    // position then moves just one byte past start.
    const long decoded = platform::DecodeUtf8(text, i);
    char32_t cp = static_cast<char32_t>(decoded);
    if (decoded < 0) {
      cp = static_cast<unsigned char>(text[start]);
      i = start + 1;
    }
    // Only ASCII letters fold, so "é" and "É" stay different code points.
    if (cp >= U'a' && cp <= U'z') cp -= U'a' - U'A';
    out.push_back(cp);
  }
  return out;
}

// Wildcard match with "*" and "?", backtracking to the last star only.
bool WildcardMatch(const std::u32string& name, const std::u32string& mask) {
  // starMask is the position of the last "*" seen; starName is the name position that star has
  // swallowed up to.
  std::size_t n = 0, m = 0, starMask = std::u32string::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == U'?' || mask[m] == name[n])) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == U'*') {
      starMask = m++;
      starName = n;
    } else if (starMask != std::u32string::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == U'*') ++m;
  return m == mask.size();
}

bool IsDot(const std::string& name) { return name == "." || name == ".."; }

// Appends the matching entries of root + rel, then (recursive) walks its sub
// folders depth-first in directory order. Links count as files and are
// never entered.
void Collect(const std::string& root, const std::string& rel, const std::string& mask, bool wantDirs, bool recursive,
             std::vector<FileRecord>& out) {
  std::error_code ec;
  fs::directory_iterator it(root + rel, ec);
  if (ec) return;
  std::vector<std::string> subDirs;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::string full = root + rel + name;
    struct stat st;
    // lstat describes a link itself, so a link to a folder is neither entered nor listed as a
    // folder. Entries that vanish before lstat are skipped.
    if (IsDot(name) || ::lstat(full.c_str(), &st) != 0) continue;
    bool isDir = S_ISDIR(st.st_mode);
    // Sub folders are remembered whatever the mask, so a recursive walk also enters folders whose
    // names do not match.
    if (isDir) subDirs.push_back(name);
    if (isDir == wantDirs && MatchesMask(name, mask))
      out.push_back(FileRecord{name, rel, static_cast<int64_t>(st.st_mtime), static_cast<int64_t>(st.st_size)});
  }
  if (!recursive) return;
  // Recursion comes after the folder's own entries, so before sorting each folder's matches
  // precede those of its sub folders.
  for (const std::string& sub : subDirs) Collect(root, rel + sub + "/", mask, wantDirs, true, out);
}

int Compare(const std::string& a, const std::string& b) {
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int CompareInt(int64_t a, int64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

int CompareRelativePath(const FileRecord& a, const FileRecord& b) {
  return Compare(a.RelativeDir + a.Name, b.RelativeDir + b.Name);
}

void SortRecords(std::vector<FileRecord>& records, int sortOrder, bool files) {
  if (sortOrder < 0 || sortOrder > 7) return;
  // Even orders ascend and odd ones descend, while sortOrder / 2 picks the key. Example: 5 gives
  // key 2 (time) with sign -1, newest first.
  const int sign = sortOrder % 2 == 0 ? 1 : -1;
  std::function<int(const FileRecord&, const FileRecord&)> cmp;
  switch (sortOrder / 2) {
    case 0: cmp = [](const FileRecord& a, const FileRecord& b) { return Compare(a.Name, b.Name); }; break;
    case 1: cmp = CompareRelativePath; break;
    case 2:
      cmp = [files](const FileRecord& a, const FileRecord& b) {
        int c = CompareInt(a.Time, b.Time);
        return c != 0 || !files ? c : CompareRelativePath(a, b);
      };
      break;
    default:
      cmp = [files](const FileRecord& a, const FileRecord& b) {
        int c = CompareInt(a.Size, b.Size);
        return c != 0 || !files ? c : CompareRelativePath(a, b);
      };
      break;
  }
  // std::sort is not stable, so records the comparison calls equal may come out in any order.
  std::sort(records.begin(), records.end(),
            [&](const FileRecord& a, const FileRecord& b) { return sign * cmp(a, b) < 0; });
}

std::string ListedText(const std::string& root, const FileRecord& rec, unsigned options) {
  // The last dot splits name from extension: "a.b.txt" gives "a.b" and ".txt". With no dot,
  // substr(0, npos) keeps the whole name and the extension is empty.
  std::size_t dot = rec.Name.find_last_of('.');
  std::string text;
  if ((options & loName) && (options & loExt)) {
    text = rec.Name;
  } else if (options & loName) {
    text = rec.Name.substr(0, dot);
  } else if ((options & loExt) && dot != std::string::npos) {
    text = rec.Name.substr(dot);
  }
  if (options & loRelativeDir) text = rec.RelativeDir + text;
  if (options & loRootDir) text = root + text;
  return text;
}

void List(const std::string& dir, std::vector<std::string>& list, const std::string& mask, bool recursive,
          unsigned options, int sortOrder, bool files, std::vector<FileRecord>* records) {
  if (options == 0) options = loRootDir | loRelativeDir | loName | loExt;
  const std::string root = AddTrailingDelimiter(dir);
  if (root.empty() || !DirExists(root)) return;
  std::vector<FileRecord> found;
  // An empty mask means every name. The walk collects folders exactly when files is false.
  Collect(root, "", mask.empty() ? "*.*" : mask, !files, recursive, found);
  SortRecords(found, sortOrder, files);
  for (FileRecord& rec : found) {
    list.push_back(ListedText(root, rec, options));
    if (records != nullptr) records->push_back(std::move(rec));
  }
}

}  // namespace

void SetFileRetryClock(platform::Clock* clock) { retryClock.store(clock); }

std::string AddTrailingDelimiter(const std::string& path, bool /*urlStyle*/) {
  if (path.empty() || path.back() == '/') return path;
  return path + '/';
}

// A folder call that the system refused. With RaiseOnFail that refusal is
// the caller's answer at once: waiting would not bring a missing parent or
// empty a folder.
[[noreturn]] void FolderCallFailed(const char* what, const std::string& path, int error) {
  // Gives text like: Make dir "/x/y/": No such file or directory, using the system's text for the
  // error number.
  throw Exception(std::string(what) + " " + Quoted(path) + ": " + std::generic_category().message(error));
}

bool MakeDirRetry(const std::string& dir, bool raiseOnFail, uint32_t timeoutMs, mode_t mode) {
  const std::string path = AddTrailingDelimiter(dir);
  if (DirExists(path)) return true;
  bool ok = Retry(
      timeoutMs,
      [&] {
        // EEXIST: made by someone else meanwhile, or a file of that name,
        // which the test of the effect then tells apart.
        if (::mkdir(path.c_str(), mode) == 0) {
          // mkdir's mode is reduced by the umask, so any mode other than the default is applied
          // again.
          if (mode != 0777) ::chmod(path.c_str(), mode);  // past the umask
        } else if (errno != EEXIST && raiseOnFail) {
          FolderCallFailed("Make dir", path, errno);
        }
      },
      [&] { return DirExists(path); });
  if (!ok && raiseOnFail) throw Exception("Make dir " + Quoted(path) + " fail.");
  return ok;
}

bool RemoveDirRetry(const std::string& dir, bool raiseOnFail, uint32_t timeoutMs) {
  const std::string path = AddTrailingDelimiter(dir);
  if (!DirExists(path)) return true;
  bool ok = Retry(
      timeoutMs,
      [&] {
        // ENOENT means the folder is already gone, which the effect test then counts as success.
        if (::rmdir(path.c_str()) != 0 && errno != ENOENT && raiseOnFail) {
          FolderCallFailed("Remove dir", path, errno);
        }
      },
      [&] { return !DirExists(path); });
  if (!ok && raiseOnFail) throw Exception("Remove dir " + Quoted(path) + " fail.");
  return ok;
}

bool CopyFileRetry(const std::string& src, const std::string& dst, bool raiseOnFail, uint32_t timeoutMs) {
  std::error_code ec;
  // fs::exists follows links, so a dangling link as src counts as missing. A folder as src is
  // refused too.
  if (!fs::exists(src, ec) || DirExists(src)) {
    if (raiseOnFail) throw Exception("Source file " + Quoted(src) + " not exists.");
    return false;
  }
  const std::string folder = ExtractFilePath(dst);
  // dst needs a "/" and an existing folder; a bare file name yields an empty folder part and is
  // refused.
  if (folder.empty() || !DirExists(folder)) {
    if (raiseOnFail) throw Exception("Destination file path " + Quoted(folder) + " not exists.");
    return false;
  }
  bool copied = false;
  // Retry's own result is ignored; copied holds the outcome of the last attempt.
  Retry(
      timeoutMs, [&] { copied = CopyOnce(src, dst); }, [&] { return copied; });
  if (!copied && raiseOnFail) throw Exception("Copy file " + Quoted(src) + " to " + Quoted(dst) + " fail.");
  return copied;
}

bool DeleteFileRetry(const std::string& fileName, bool raiseOnFail, uint32_t timeoutMs) {
  if (!EntryExists(fileName)) return true;
  bool ok = Retry(
      timeoutMs, [&] { ::unlink(fileName.c_str()); }, [&] { return !EntryExists(fileName); });
  if (!ok && raiseOnFail) throw Exception("Delete file " + Quoted(fileName) + " fail.");
  return ok;
}

std::string GetAppDir() { return platform::ProgramDir(); }

std::string GetTempDir() {
  const char* env = std::getenv("TMPDIR");
  std::string dir = env != nullptr && *env != '\0' ? env : "/tmp";
  if (!DirExists(dir)) dir = "/";
  return AddTrailingDelimiter(dir);
}

std::string CreatePrivateDir(const std::string& prefix) {
  std::string name = prefix + "XXXXXX";
  if (::mkdtemp(name.data()) == nullptr) return {};
  return AddTrailingDelimiter(name);
}

bool WriteNewFile(const std::string& fileName, std::string_view bytes) {
  // O_EXCL with O_CREAT refuses any existing entry, and O_NOFOLLOW keeps a link of that name from
  // being followed.
  platform::UniqueFd out(::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.valid()) return false;
  if (platform::WriteAll(out.get(), bytes) && out.Close()) return true;
  ::unlink(fileName.c_str());
  return false;
}

std::string ExtractFileNameNoExt(const std::string& fileName) {
  // When there is no "/", npos + 1 wraps to 0. When there is no dot, the cut at npos keeps the
  // whole name.
  std::string name = fileName.substr(fileName.find_last_of('/') + 1);
  return name.substr(0, name.find_last_of('.'));
}

int64_t FileSizeOf(const std::string& fileName) {
  struct stat st;
  // stat follows links, so a link reports its target's size.
  if (::stat(fileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
  return static_cast<int64_t>(st.st_size);
}

bool ForceDirs(const std::string& dir, bool raiseOnFail, mode_t mode) {
  if (dir.empty() || DirExists(dir)) return true;
  const std::string path = WithoutTrailingDelimiter(dir);
  std::size_t slash = path.find_last_of('/');
  // The parent is made first. Example: "/a/b/c/" becomes "/a/b/c", then "/a/b", then "/a", whose
  // slash at 0 ends the climb. Folders are then made in the order "/a", "/a/b", "/a/b/c".
  if (slash != std::string::npos && slash > 0) {
    const std::string parent = path.substr(0, slash);
    if (parent != path && !ForceDirs(parent, raiseOnFail, mode)) return false;
  }
  return MakeDirRetry(path, raiseOnFail, kForceDirsTimeoutMs, mode);
}

bool MatchesMask(const std::string& name, const std::string& mask) {
  const std::u32string n = FoldedCodePoints(name);
  const std::u32string m = FoldedCodePoints(mask);
  // Example: "README" fails "*.*" because the mask needs a dot, then matches "*" once the trailing
  // ".*" is dropped.
  if (WildcardMatch(n, m)) return true;
  // The Windows rule: a trailing ".*" also matches "no extension at all".
  return m.size() >= 2 && m.compare(m.size() - 2, 2, U".*") == 0 && WildcardMatch(n, m.substr(0, m.size() - 2));
}

void ListFiles(const std::string& dir, std::vector<std::string>& list, const std::string& mask, bool recursive,
               unsigned options, int sortOrder, std::vector<FileRecord>* records) {
  List(dir, list, mask, recursive, options, sortOrder, true, records);
}

void ListDirs(const std::string& dir, std::vector<std::string>& list, const std::string& mask, bool recursive,
              unsigned options, int sortOrder) {
  List(dir, list, mask, recursive, options, sortOrder, false, nullptr);
}

void DeleteDirTree(const std::string& dir, bool recursive, bool raiseOnFail) {
  const std::string self = WithoutTrailingDelimiter(dir);
  // The path is tested without its trailing "/", since lstat on "link/" would describe the target
  // folder.
  if (IsLink(self)) {
    DeleteFileRetry(self, raiseOnFail, kForceDirsTimeoutMs);
    return;
  }
  const std::string root = AddTrailingDelimiter(dir);
  const unsigned relative = loRelativeDir | loName | loExt;
  std::vector<std::string> files;
  // The texts are relative to root, and sortOrder 2 is relative path ascending.
  ListFiles(root, files, "*.*", recursive, relative, 2);
  for (const std::string& file : files) DeleteFileRetry(root + file, raiseOnFail, kForceDirsTimeoutMs);
  std::vector<std::string> dirs;
  ListDirs(root, dirs, "*.*", recursive, relative, 2);
  // In ascending order a folder precedes its sub folders, so walking backwards removes "a/b"
  // before "a". Without recursive, a top folder with content stays and RemoveDirRetry reports it.
  for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) RemoveDirRetry(root + *it, raiseOnFail, kForceDirsTimeoutMs);
  // An exception from any earlier step propagates, so with raiseOnFail the first failure ends the
  // deletion.
  RemoveDirRetry(root, raiseOnFail, kForceDirsTimeoutMs);
}

}  // namespace qgx
