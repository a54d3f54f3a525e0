// ServiceStartCheck: what the gateway's own log says about a start that the
// service manager reports done. A gateway that cannot bind its port, or read
// its settings, keeps running without a listener; the entries it wrote
// during the start tell the panel so, and why.
//
// The service writes its start entries before it reports running, so once
// it runs they are all in its daily log. Plain functions and values; safe
// on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qgx::controlpanel {

// The entries of one start of the gateway.
struct TServiceStartEntries {
  bool Seen = false;       // the service wrote anything at all (its log may be off)
  bool Listening = false;  // "Http Server Start. (Port=...)"
  bool Finished = false;   // "QGX Service Started." or "Start QGX Service Fail."
  std::string Reason;      // the last error entry's text, on one line; "" when none
};

// Reads the log lines logText (whole lines of the service's daily log).
TServiceStartEntries ReadServiceStartEntries(std::string_view logText);
// The entries of the last start in logText, of the program that logged it;
// nothing Seen when logText holds no start.
TServiceStartEntries ReadLastServiceStartEntries(std::string_view logText);

// The end of the gateway's daily log at one moment, to read what it wrote
// after.
class TServiceLogMark {
 public:
  // The log as it stands now (a missing file counts as empty).
  TServiceLogMark();
  // The text written since the mark: the rest of the marked file and, when
  // the day has turned meanwhile, the whole of today's file. A file that got
  // shorter (cut by its roll-over) is read whole.
  std::string TextSince() const;
  // The whole of today's log.
  static std::string TodaysText();

 private:
  std::string FFile;
  std::uintmax_t FSize = 0;
};

}  // namespace qgx::controlpanel
