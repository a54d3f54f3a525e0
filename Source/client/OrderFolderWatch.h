// OrderFolderWatch: which order file of the import folder a tick takes.
// A file is taken only once its size and time have stayed the same from one
// tick to the next and it ends with a line break (a file still being
// written waits, also when its writer pauses longer than a tick), and each
// file is watched on its own, so that files arriving faster than the tick
// do not keep each other waiting: a tick takes the newest of the files that
// stood still since the tick before. A file the import gave up on (one that
// could not be taken) is passed over for as long as it stays as it was.
//
// Belongs to the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace qgx::client {

class TOrderFolderWatch {
 public:
  // Looks at the files of folder (with a trailing "/") that match pattern (a
  // Windows mask, e.g. "*.CSV"), and answers the name (without folder) of
  // the newest one, by last-write time, that looked the same at the previous
  // call, ends with a line break and is not refused; "" when there is none.
  // Remembers what it saw for the next call.
  std::string NewestSettled(const std::string& folder, const std::string& pattern);
  // The file name, as the last look saw it, is never answered again; a new
  // file of the same name (another size or time) is.
  void Refuse(const std::string& name);

 private:
  struct TFileState {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type time;
    bool operator==(const TFileState&) const = default;
  };
  std::map<std::string, TFileState> lastLook_;
  std::map<std::string, TFileState> refused_;
};

}  // namespace qgx::client
