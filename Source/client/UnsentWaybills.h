// UnsentWaybills: the waybills that were printed but could not be sent to
// the gateway yet (its port was closed, or it stopped answering during the
// sends), kept in the file API_Unsent.txt of the program folder so that a
// restart of the client keeps them too. One line per waybill: the form of
// its transfer_waybill request as it will be posted, print time included.
// The file is replaced whole at every change (written beside it, synced and
// renamed over it, mode 0600: it holds the receivers' data), so a crash
// leaves the old list or the new one, never a torn line.
//
// Belongs to the main thread.
#pragma once

#include <string>
#include <vector>

namespace qgx::client {

class TUnsentWaybills {
 public:
  // programDir: the program folder with a trailing "/".
  explicit TUnsentWaybills(const std::string& programDir);

  const std::string& Path() const { return path_; }
  // Whether no waybill is kept (no file, or an empty one).
  bool Empty() const;
  // The kept forms, the oldest first.
  std::vector<std::string> Forms() const;
  // The kept forms become forms; the file goes when none is left. Raises
  // std::system_error when the file cannot be written (the old one stays).
  void Replace(const std::vector<std::string>& forms);

 private:
  std::string path_;
};

}  // namespace qgx::client
