// UnsentWaybills: the waybills that were printed but could not be sent to
// the gateway yet (its port was closed, it stopped answering during the
// sends, or its back end could not be reached), kept in the file
// API_Unsent.txt of the program folder so that a restart of the client
// keeps them too. One line per waybill: the form of its transfer_waybill
// request as it will be posted, print time included. The file is replaced
// whole at every change (written beside it, synced and renamed over it,
// mode 0600: it holds the receivers' data), so a crash leaves the old list
// or the new one, never a torn line.
//
// When the file cannot be rewritten, the list it should hold stays here in
// memory and stands for the file until a rewrite succeeds, so that what
// was sent meanwhile is never taken from the stale file again. Lines that
// cannot be sent at all (no transfer form, or a request the gateway
// rejects) go to API_Unsent_Rejected.txt beside it, appended.
//
// Belongs to the main thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qgx::client {

class TUnsentWaybills {
 public:
  // programDir: the program folder with a trailing "/".
  explicit TUnsentWaybills(const std::string& programDir);

  const std::string& Path() const { return path_; }
  const std::string& RejectsPath() const { return rejectsPath_; }
  // Whether no waybill is kept.
  bool Empty() const;
  // The kept forms, the oldest first.
  std::vector<std::string> Forms() const;
  // The kept forms become forms; the file goes when none is left. Raises
  // std::system_error when the file cannot be written: the old file stays,
  // and forms stand for it (RewriteFailed) until a Replace succeeds.
  void Replace(const std::vector<std::string>& forms);
  // Whether the file holds an older list than the one kept in memory.
  bool RewriteFailed() const { return unwritten_.has_value(); }
  // True once after each failed rewrite, until a rewrite succeeds: the
  // clerk is told once.
  bool TellRewriteFailure();
  // Appends forms to the rejects file (mode 0600). Raises std::system_error
  // when it cannot.
  void SetAside(const std::vector<std::string>& forms);

 private:
  std::string path_, rejectsPath_;
  std::optional<std::vector<std::string>> unwritten_;
  bool told_ = false;
};

}  // namespace qgx::client
