// FileExt: paths, folders and files for every program of the system.
//
// Another process (a virus scanner, the service, an updater) may hold a file
// or folder for a moment, so the routines that change the file system never
// trust a single attempt: they retry every 200 ms until the effect shows or
// the caller's time-out has passed (callers pass 3000 ms), and raise
// qgx::Exception only when the caller asks for it. Paths use "/"; a folder
// path "with delimiter" ends in "/".
//
// Masks follow the Windows rules: letters compare ignoring case, "*" stands
// for any run of characters, "?" for one character, and a mask ending in
// ".*" also matches names without a dot (so "*.*" matches every name).
// Symbolic links are never followed by the listings or by DeleteDirTree: a
// link is listed and deleted as a file, whatever it points to.
//
// The routines hold no state and may run on any thread. Their pauses and
// time-outs run on platform::SystemClock(); a test may put another clock in
// its place (SetFileRetryClock) so that no test waits out a real pause.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qgx {

namespace platform {
class Clock;
}

// The clock the retries pause on and measure their time-out by; nullptr
// gives back the system's. The clock must outlive every retry that runs on it.
void SetFileRetryClock(platform::Clock* clock);

// Path with "/" appended unless it already ends in it; an empty path stays
// empty. Both styles use "/" here; urlStyle is kept for the callers' sake.
std::string AddTrailingDelimiter(const std::string& path, bool urlStyle = false);

// Creates one folder level. Returns whether the folder exists at the end.
// Raises "Make dir "<dir/>" fail." when raiseOnFail is set and it does not.
// A folder it creates gets exactly mode, whatever the umask; the default
// leaves it to the umask.
bool MakeDirRetry(const std::string& dir, bool raiseOnFail, uint32_t timeoutMs, mode_t mode = 0777);

// Removes one empty folder. Returns whether the folder is gone at the end.
// Raises "Remove dir "<dir/>" fail." when raiseOnFail is set and it is not.
bool RemoveDirRetry(const std::string& dir, bool raiseOnFail, uint32_t timeoutMs);

// Copies src over dst. The copy is written to a temporary file in dst's
// folder and renamed over dst, so dst is either the old file or a complete
// copy, and a failed copy is reported even when dst existed before. Returns
// whether the copy succeeded. Raises (when raiseOnFail is set)
// "Source file "<src>" not exists.", "Destination file path "<folder/>" not
// exists." or, at the time-out, "Copy file "<src>" to "<dst>" fail.".
bool CopyFileRetry(const std::string& src, const std::string& dst, bool raiseOnFail, uint32_t timeoutMs);

// Deletes a file (or a symbolic link, never its target). Returns whether it
// is gone at the end; raises "Delete file "<name>" fail." when raiseOnFail is
// set and it is not.
bool DeleteFileRetry(const std::string& fileName, bool raiseOnFail, uint32_t timeoutMs);

// The program folder with trailing "/" (platform::ProgramDir()).
std::string GetAppDir();

// The system's temporary folder (TMPDIR, else /tmp) with trailing "/"; "/"
// when the variable is empty or names no folder.
std::string GetTempDir();

// Creates a new folder named prefix + six random characters, mode 0700,
// which no other process can have made or prepared (mkdtemp). Returns it
// with trailing "/"; "" when it cannot be made.
std::string CreatePrivateDir(const std::string& prefix);

// Creates fileName anew, mode 0600, and writes bytes into it; an entry of
// that name (a link included) is never opened or followed. False when the
// name is taken or the write fails; a partly written file is removed.
bool WriteNewFile(const std::string& fileName, std::string_view bytes);

// Last path component without its last extension: "a/b.tar.gz" -> "b.tar",
// "QGX_SERVICE" -> "QGX_SERVICE", ".profile" -> "".
std::string ExtractFileNameNoExt(const std::string& fileName);

// Size in bytes from the directory entry; 0 for a folder or a missing file.
int64_t FileSizeOf(const std::string& fileName);

// Creates dir and every missing parent (MakeDirRetry, 3000 ms per level),
// each level it creates with mode. Returns whether dir exists at the end.
bool ForceDirs(const std::string& dir, bool raiseOnFail, mode_t mode = 0777);
// The mode of the program's own folders (Data/, Log/): the owner's alone,
// since they hold customers' codes and receivers' names.
inline constexpr mode_t kPrivateDirMode = 0700;

// Does name match a Windows mask (rules at the top of this file)?
bool MatchesMask(const std::string& name, const std::string& mask);

// Listing options: which parts make up each listed text. 0 means all four.
enum ListOption : unsigned {
  loRootDir = 1,      // the listed folder, with trailing "/"
  loRelativeDir = 2,  // the entry's folder relative to it ("" or "sub/")
  loName = 4,         // the name without its extension
  loExt = 8,          // the extension with its dot
};

// One entry found by ListFiles, kept when the caller asks for the records.
struct FileRecord {
  std::string Name;         // own name with extension
  std::string RelativeDir;  // "" for the listed folder, else "sub/dir/"
  int64_t Time = 0;         // last write, seconds since the epoch
  int64_t Size = 0;         // bytes
};

// Sort orders 0..7: name ascending/descending, relative path ascending/
// descending, time ascending/descending, size ascending/descending. Ties of
// time and size fall back to the relative path for files (the descending
// orders reverse that too). Any other value keeps the order found.
//
// ListFiles appends the files (and links) under dir matching mask to list;
// with recursive it walks every sub folder too (sub folders are not filtered
// by mask). With records, the entry of each appended text is appended to
// *records in the same order. list is not cleared. A missing dir adds
// nothing.
void ListFiles(const std::string& dir, std::vector<std::string>& list, const std::string& mask = "*.*",
               bool recursive = false, unsigned options = 0, int sortOrder = 0,
               std::vector<FileRecord>* records = nullptr);

// As ListFiles, for the folders under dir (never "." or "..", never links).
void ListDirs(const std::string& dir, std::vector<std::string>& list, const std::string& mask = "*.*",
              bool recursive = false, unsigned options = 0, int sortOrder = 0);

// Deletes the files below dir (all levels with recursive, else only those
// directly in it), then its folders deepest first, then dir. Links are
// deleted as links; a dir that is itself a link loses only the link. With
// raiseOnFail it stops at the first failure and raises its message.
void DeleteDirTree(const std::string& dir, bool recursive, bool raiseOnFail);

}  // namespace qgx
