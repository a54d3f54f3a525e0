// OrderFolderWatch: which order file of the import folder a tick takes.
// A file is taken only once its size and time have stayed the same from one
// tick to the next and it does not end inside a character (a writer that
// pauses there has not finished its last line): a file that ends with a
// line break or with a whole last character is complete, with or without
// a final line break. A file that ends inside a character waits, and is
// taken all the same once it has stayed the same for kCutFileLooks looks
// (its writer has gone). Each file is watched on its own, so that files
// arriving faster than the tick do not keep each other waiting: a tick
// takes the newest of the files that stood still since the tick before. A
// file the import gave up on (one that could not be taken) is passed over
// for as long as it stays as it was.
//
// Belongs to the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qgx::client {

class TOrderFolderWatch {
 public:
  // Looks after which a file that ends inside a character is taken anyway.
  static constexpr int kCutFileLooks = 5;

  // Looks at the files of folder (with a trailing "/") that match pattern (a
  // Windows mask, e.g. "*.CSV"), and answers the name (without folder) of
  // the newest one, by last-write time, that looked the same at the previous
  // call, is complete and is not refused; "" when there is none.
  // Remembers what it saw for the next call.
  std::string NewestSettled(const std::string& folder, const std::string& pattern);
  // The names of the files that the last look found standing still but
  // waiting for their last character, each once for as long as it stays as
  // it is.
  std::vector<std::string> NewlyWaiting() const { return newlyWaiting_; }
  // The file name, as the last look saw it, is never answered again; a new
  // file of the same name (another size or time) is.
  void Refuse(const std::string& name);

 private:
  struct TFileState {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type time;
    bool operator==(const TFileState&) const = default;
  };
  struct TLook {
    TFileState state;
    int stillLooks = 0;  // looks in a row that found it so, after the first
    bool shownWaiting = false;
  };
  std::map<std::string, TLook> lastLook_;
  std::map<std::string, TFileState> refused_;
  std::vector<std::string> newlyWaiting_;
};

}  // namespace qgx::client
