// RestoreJournal: how far a restore got once it replaces files of Data/, so
// that a restore cut short (killed, the machine off) is finished or undone
// at the next start instead of leaving the backup's database beside the old
// settings.
//
// Before the first file of Data/ is replaced, the files it replaces are
// copied into Data/.restore_undo/ (inside Data/, so that no clearing of the
// temporary folder takes the only copy with it) and the journal written
// there names them and the folder the backup was unpacked into. The journal
// goes first at the end, then the copies. Main thread only, under the
// restore's lock.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace qgx::controlpanel {

// The files a restore takes from a backup, in the order it puts them into
// Data/: the settings file last.
inline constexpr std::array<const char*, 4> kRestoredFiles = {"qgx.sqlite", "qgx_sandbox.sqlite", "address.sqlite",
                                                              "QGX_Config.xi"};

// The folder of the copies and the journal, relative to Data/.
inline constexpr const char* kRestoreUndoFolder = ".restore_undo/";

class TRestoreJournal {
 public:
  // Keeps aside the files of dataDir named (those there), then writes the
  // journal: from then on a restore cut short is finished from unpacked or
  // undone. Raises when a copy or the journal cannot be written (nothing of
  // Data/ is replaced yet then).
  TRestoreJournal(const std::string& dataDir, const std::string& unpacked, const std::vector<std::string>& names);
  TRestoreJournal(const TRestoreJournal&) = delete;
  TRestoreJournal& operator=(const TRestoreJournal&) = delete;

  // Puts back what was there and removes what was not; the journal first
  // says so, so that a start after a kill in here undoes too. When every
  // file is back the journal and the copies go; else they stay for the next
  // start, and this raises.
  void Undo();
  // The restore is complete: the journal goes, then the copies.
  void Done();

  // At a start (no restore running): finishes a restore cut short when its
  // unpacked folder (a folder whose name begins with unpackedPrefix) still
  // holds every file, else undoes it. Returns what the administrator is
  // told; "" when no restore was cut short. Raises when it cannot, keeping
  // the journal and the copies.
  static std::string Recover(const std::string& dataDir, const std::string& unpackedPrefix);

 private:
  std::string FDataDir;
  std::string FUnpacked;
  std::vector<std::pair<std::string, bool>> FNames;  // name, whether it was there
};

// One file of a restore into Data/, readable by its owner only: the files
// hold the settings and the customers' codes.
void CopyInto(const std::string& source, const std::string& target);

}  // namespace qgx::controlpanel
