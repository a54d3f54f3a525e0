// What the panel reads from the gateway's log about a start: whether it
// listens, whether the start is over, and the reason it gave.
#include <gtest/gtest.h>

#include <string>

#include "controlpanel/ServiceStartCheck.h"

namespace qgx::controlpanel::test {
namespace {

// Builds one log entry as the gateway writes it: a bracketed head carrying the process id, then
// the text, ending in CRLF. The cases rely on that pid, since entries of another pid are not
// counted once a start line has named the process.
std::string Line(int pid, const std::string& text) {
  return "[20250101-120000.000 QGX_SERVICE PID:" + std::to_string(pid) + " ThreadID:7] " + text + "\r\n";
}

// The start of process 41: its start line and one REC entry. On its own it counts as seen but
// neither listening nor finished.
const std::string kStart = Line(41, "SYS> Program Start [/opt/qgx/QGX_SERVICE] Ver 1.0.0.1") + Line(41, "REC> Prepare");

TEST(ServiceStartCheck, ReadsTheStartOfTheStartedProgramOnly) {
  struct Case {
    const char* what;
    std::string log;
    bool seen, listening, finished;
    std::string reason;
  };
  // Worked cases. In "port taken", the earlier module error is not the reason, and the ERR after
  // "Started." is not either; the reason is the port error, the last ERR before the end. In "the
  // creation failed", each &#xD; becomes one space and trailing ones are dropped, and &amp;
  // becomes &. In "another gateway", pid 9's listener line does not make pid 41 listening. With no
  // start line, pid 5's listener counts, the torn lines are skipped, and nothing finishes.
  const Case cases[] = {
      {"nothing logged (the log off)", "", false, false, false, ""},
      {"still starting", kStart, true, false, false, ""},
      {"listening", kStart + Line(41, "REC> Http Server Start. (Port=8800)") + Line(41, "REC> QGX Service Started."),
       true, true, true, ""},
      {"port taken, after an earlier error",
       kStart + Line(41, "ERR> Create GenKemu5 module fail.&#xD;Exception: no library&#xD;&#xD;") +
           Line(41, "ERR> Open Listen Port 8800 Fail. Address already in use") + Line(41, "REC> QGX Service Started.") +
           Line(41, "ERR> SubJobsThread.UploadOBT() Failed."),
       true, false, true, "Open Listen Port 8800 Fail. Address already in use"},
      {"the creation failed", kStart + Line(41, "ERR> Start QGX Service Fail.&#xD;Exception: a &amp; b&#xD;&#xD;"),
       true, false, true, "Start QGX Service Fail. Exception: a & b"},
      {"another gateway of the folder writes too",
       Line(9, "ERR> something of another process") + kStart + Line(9, "REC> Http Server Start. (Port=8800)") +
           Line(41, "ERR> 設定檔案內容不正確.") + Line(9, "ERR> another") + Line(41, "REC> QGX Service Started."),
       true, false, true, "設定檔案內容不正確."},
      {"no start line: every entry counts, torn lines none",
       Line(5, "REC> Http Server Start. (Port=1)") + "torn line without head\r\n[half", true, true, false, ""},
  };
  // SCOPED_TRACE tags each failed expectation with the case's description, since every case runs
  // in the same loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TServiceStartEntries entries = ReadServiceStartEntries(c.log);
    EXPECT_EQ(entries.Seen, c.seen);
    EXPECT_EQ(entries.Listening, c.listening);
    EXPECT_EQ(entries.Finished, c.finished);
    EXPECT_EQ(entries.Reason, c.reason);
  }
}

// Over a gateway that runs already: its last start of the day tells.
TEST(ServiceStartCheck, ReadsTheLastStartOfTheDay) {
  // One complete start of pid 41 that listened, then stopped with Program Stop.
  const std::string listened = kStart + Line(41, "REC> Http Server Start. (Port=8800)") +
                               Line(41, "REC> QGX Service Started.") + Line(41, "SYS> Program Stop");
  // A later start by pid 52 whose listener line is written by pid 9, so it must not count for pid
  // 52.
  const std::string taken = Line(52, "SYS> Program Start [/opt/qgx/QGX_SERVICE] Ver 1.0.0.1") +
                            Line(52, "ERR> Open Listen Port 8800 Fail. Address already in use") +
                            Line(9, "REC> Http Server Start. (Port=8800)") + Line(52, "REC> QGX Service Started.");
  struct Case {
    const char* what;
    std::string log;
    bool seen, listening;
  };
  // Unlike ReadServiceStartEntries, which treats every entry as counting when there is no start
  // line, this reader reports nothing seen when no start line is present. When several starts
  // appear, only the last one decides, so appending `taken` turns Listening back to false.
  const Case cases[] = {
      {"no start today", Line(41, "REC> Http Server Start. (Port=8800)"), false, false},
      {"one that listened", listened, true, true},
      {"a later one without a listener", listened + taken, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TServiceStartEntries entries = ReadLastServiceStartEntries(c.log);
    EXPECT_EQ(entries.Seen, c.seen);
    EXPECT_EQ(entries.Listening, c.listening);
  }
}

}  // namespace
}  // namespace qgx::controlpanel::test
