/*
 * Picks the order file for one tick by comparing each matching file's size and write time with
 * what the previous call recorded in lastLook_. Each call rebuilds lastLook_ and newlyWaiting_
 * from scratch and prunes refused_, so Refuse only acts on names seen by the latest call.
 */
#include "client/OrderFolderWatch.h"

#include <system_error>

#include "client/OrderFile.h"
#include "foundation/base/FileExt.h"

namespace qgx::client {

std::string TOrderFolderWatch::NewestSettled(const std::string& folder, const std::string& pattern) {
  std::map<std::string, TLook> look;
  newlyWaiting_.clear();
  std::string best;
  std::filesystem::file_time_type bestTime{};
  std::error_code ec;
  // A folder that cannot be listed yields no file and an empty look, so every file starts its
  // count again.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code entryError;
    if (!MatchesMask(name, pattern) || !it->is_regular_file(entryError)) continue;
    const TFileState state{it->file_size(entryError), it->last_write_time(entryError)};
    // A file whose size or time could not be read is left out of this look and counts as new next
    // time.
    if (entryError) continue;
    TLook& now = look[name];
    now.state = state;
    const auto before = lastLook_.find(name);
    // A file that is new or changed since the last call is only recorded, with stillLooks 0.
    if (before == lastLook_.end() || !(before->second.state == state)) continue;
    now.stillLooks = before->second.stillLooks + 1;
    now.shownWaiting = before->second.shownWaiting;
    const auto refused = refused_.find(name);
    if (refused != refused_.end() && refused->second == state) continue;
    // The cut check reads the file, so it is done only for a candidate newer than the best so far.
    if (!best.empty() && state.time <= bestTime) continue;
    // A cut file waits until stillLooks reaches kCutFileLooks, that is, five unchanged looks after
    // its first.
    if (EndsInsideCharacter(folder + name) && now.stillLooks < kCutFileLooks) {
      if (!now.shownWaiting) newlyWaiting_.push_back(name);
      now.shownWaiting = true;
      continue;
    }
    best = name;
    bestTime = state.time;
  }
  // A refused file that went away or changed is a file like any other.
  std::erase_if(refused_, [&](const auto& entry) {
    const auto now = look.find(entry.first);
    return now == look.end() || !(now->second.state == entry.second);
  });
  // Files absent from this look drop out, so one that reappears starts over.
  lastLook_ = std::move(look);
  return best;
}

void TOrderFolderWatch::Refuse(const std::string& name) {
  const auto seen = lastLook_.find(name);
  // A name the last look did not see is ignored.
  if (seen != lastLook_.end()) refused_[name] = seen->second.state;
}

}  // namespace qgx::client
