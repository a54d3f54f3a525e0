#include "controlpanel/RestoreJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/base/Exception.h"
#include "foundation/base/FileExt.h"
#include "foundation/log/LogFunc.h"
#include "platform/AtomicFile.h"

namespace qgx::controlpanel {

namespace fs = std::filesystem;

namespace {

constexpr const char* kJournalName = "journal";

bool IsRestoredFile(const std::string& name) {
  return std::find(kRestoredFiles.begin(), kRestoredFiles.end(), name) != kRestoredFiles.end();
}

struct TJournalText {
  std::string unpacked;
  bool undo = false;
  std::vector<std::pair<std::string, bool>> names;
};

std::string Render(const TJournalText& j) {
  std::string text = "unpacked=" + j.unpacked + "\nstate=" + (j.undo ? "undo" : "replace") + "\n";
  for (const auto& [name, existed] : j.names) text += std::string(existed ? "kept=" : "new=") + name + "\n";
  return text;
}

// Lines "key=value"; a name that is no restored file is dropped (nothing
// outside those files of Data/ is ever touched).
TJournalText Parse(const std::string& text) {
  TJournalText j;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    if (key == "unpacked") j.unpacked = value;
    if (key == "state") j.undo = value != "replace";
    if ((key == "kept" || key == "new") && IsRestoredFile(value)) j.names.emplace_back(value, key == "kept");
  }
  return j;
}

void Write(const std::string& folder, const TJournalText& j) {
  platform::WriteFileAtomically(folder + kJournalName, Render(j), 0600);
}

// Puts the file's bytes on the disk: the journal that names it may only
// come after (a machine switched off must not leave a journal beside empty
// copies). A failure raises.
void SyncFile(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  const bool ok = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!ok) throw Exception("無法寫入檔案 \"" + file + "\".");
}

// The journal first: without it the copies are no longer needed.
void RemoveJournalAndCopies(const std::string& folder) {
  DeleteFileRetry(folder + kJournalName, true, 3000);
  std::error_code ec;
  fs::remove_all(folder, ec);
}

// Whether folder is a restore's unpacked folder of this installation (its
// name begins with prefix, it is a real folder of this user) holding every
// file named.
bool Complete(const std::string& folder, const std::string& prefix,
              const std::vector<std::pair<std::string, bool>>& names) {
  if (folder.size() <= prefix.size() || folder.rfind(prefix, 0) != 0 || folder.back() != '/' ||
      folder.find('/', prefix.size()) != folder.size() - 1)
    return false;
  struct stat st {};
  if (::lstat(folder.substr(0, folder.size() - 1).c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      st.st_uid != ::geteuid())
    return false;
  std::error_code ec;
  return std::all_of(names.begin(), names.end(),
                     [&](const auto& n) { return fs::is_regular_file(folder + n.first, ec); });
}

}  // namespace

void CopyInto(const std::string& source, const std::string& target) {
  ::chmod(source.c_str(), 0600);
  CopyFileRetry(source, target, true, 3000);
}

TRestoreJournal::TRestoreJournal(const std::string& dataDir, const std::string& unpacked,
                                 const std::vector<std::string>& names)
    : FDataDir(dataDir), FUnpacked(unpacked) {
  const std::string folder = FDataDir + kRestoreUndoFolder;
  std::error_code ec;
  fs::remove_all(folder, ec);  // no journal: copies of a restore that replaced nothing
  MakeDirRetry(folder, true, 3000, 0700);
  try {
    for (const std::string& name : names) {
      const bool existed = fs::exists(dataDir + name);
      if (existed) {
        CopyFileRetry(dataDir + name, folder + name, true, 3000);
        SyncFile(folder + name);
      }
      SyncFile(FUnpacked + name);  // what a start after a power cut finishes from
      FNames.emplace_back(name, existed);
    }
    Write(folder, {FUnpacked, false, FNames});
  } catch (...) {
    fs::remove_all(folder, ec);
    throw;
  }
}

void TRestoreJournal::Undo() {
  const std::string folder = FDataDir + kRestoreUndoFolder;
  Write(folder, {FUnpacked, true, FNames});
  bool all = true;
  for (const auto& [name, existed] : FNames)
    all = (existed ? CopyFileRetry(folder + name, FDataDir + name, false, 3000)
                   : DeleteFileRetry(FDataDir + name, false, 3000)) &&
          all;
  if (!all) throw Exception("還原失敗後無法放回原先的檔案，原先的檔案保留在 \"" + folder + "\"，下次啟動時再次放回.");
  RemoveJournalAndCopies(folder);
}

void TRestoreJournal::Done() { RemoveJournalAndCopies(FDataDir + kRestoreUndoFolder); }

std::string TRestoreJournal::Recover(const std::string& dataDir, const std::string& unpackedPrefix) {
  const std::string folder = dataDir + kRestoreUndoFolder;
  std::error_code ec;
  if (!fs::is_regular_file(folder + kJournalName, ec)) {
    // Copies without a journal were made before the first file of Data/ was
    // replaced: Data/ is as it was.
    if (fs::exists(folder, ec) && fs::remove_all(folder, ec) > 0)
      LogRec("Removed what a restore left: \"" + folder + "\".");
    return {};
  }
  std::ifstream in(folder + kJournalName, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  TJournalText journal = Parse(text.str());
  if (!journal.undo && Complete(journal.unpacked, unpackedPrefix, journal.names)) {
    for (const auto& entry : journal.names) CopyInto(journal.unpacked + entry.first, dataDir + entry.first);
    RemoveJournalAndCopies(folder);
    const std::string notice = "上次的還原作業沒有完成，已經完成還原：備份檔案的所有檔案都已放入 Data/。";
    LogRec(notice);
    return notice;
  }
  // The journal says undo from now on: the unpacked folder is cleared after
  // this, and a start killed in here must not finish from what is left.
  journal.undo = true;
  Write(folder, journal);
  for (const auto& [name, existed] : journal.names) {
    if (existed)
      CopyFileRetry(folder + name, dataDir + name, true, 3000);
    else
      DeleteFileRetry(dataDir + name, true, 3000);
  }
  RemoveJournalAndCopies(folder);
  const std::string notice = "上次的還原作業沒有完成，已經復原：還原前的檔案都已放回 Data/，資料與還原前相同。";
  LogRec(notice);
  return notice;
}

}  // namespace qgx::controlpanel
