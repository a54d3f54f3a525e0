// ImportWorker: ImportNewestFile, one run of the timed import: the newest
// order file of the import folder becomes waybills (by the import column
// list), each with routing codes, bases and a tracking number from the
// gateway, an export line and a place in the print list; the list is then
// printed. Every tick first sends the waybills that earlier prints could
// not send, when the gateway answers again (WaybillUpload).
//
// A run takes its order file before it reads a byte of it: the file moves
// into bak/ under a working name (its archive name followed by
// ".importing"), is read and numbered from there, and gets its archive name
// bak/<file name>_yyyyMMdd_HHmmss once every order is numbered and
// exported; the print and the sends follow. So a file that cannot be moved
// is never read, and a file put in the folder under the same name during
// the run is a file of its own. A file that is gone when it is to be taken
// (another client on the same folder took it) is passed over quietly.
//
// Every step of a taken file is written down as it goes (TImportRecord),
// and every tick first finishes the files the record holds unfinished,
// before it takes a new one: after a crash, a stop, or a gateway that went
// away in the middle of a file, the orders that have a number keep it, the
// missing export lines are written, what was not printed is printed and
// what was not sent is sent; an activity "續作" names the file and what is
// left of it. The export of a taken file never becomes an order file: when
// it would land in the import folder under the order files' pattern, it is
// written under the taken file's archive name instead. One program works a
// program folder's record at a time: a second one started on the same
// folder says so once and imports nothing.
//
// Further rules keep a run from doing half a job: a file is taken only once
// it has stood still from one tick to the next and does not end inside a
// character (TOrderFolderWatch; a file that waits is shown once as
// waiting); a file with a line whose field count does not match the column
// list is refused before anything is asked of the gateway; and a file that
// is there but cannot be taken is passed over while it stays as it was and
// the program runs (a restart tries it again): the failure is logged and
// shown, the import timer stays off and the system page is told
// (onImportStopped).
//
// While a run works, the print service's jobs wait (the run's message boxes
// run the event loop): the run holds the print job queue when it has one.
//
// Runs on the main thread, from the timer.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/ClientCore.h"
#include "client/ImportRecord.h"
#include "client/OrderFolderWatch.h"
#include "client/PrintJobQueue.h"
#include "client/QGX_Connect.h"
#include "client/WaybillPrinting.h"
#include "foundation/waybill/WayBillPage.h"

namespace qgx::client {

class TImportWorker {
 public:
  TImportWorker(TClientCore& core, TWaybillPrinting& printing, TPrintJobQueue* printJobs = nullptr)
      : core_(core), printing_(printing), printJobs_(printJobs) {}

  void ImportNewestFile();
  // Called when the import stopped itself (a file it could not take).
  std::function<void()> onImportStopped;

  // The export file of an order file: the import folder replaced by the
  // export folder, ".txt" by the time stamp and ".txt".
  static std::string ExportFileName(const std::string& orderFile, const TClientSettings& s, double now);
  // A waybill from the fields of one data line (the columns applied to the
  // defaults); asks the gateway through connect for codes and bases.
  TWayBillPage MakeWaybill(const std::vector<std::string>& keys, const std::vector<std::string>& fields,
                           TQGX_Connect& connect) const;

 private:
  using TOrderRows = std::vector<std::vector<std::string>>;
  // How a file's work ended: done, or left unfinished for a later tick
  // (the gateway went away).
  enum class TWorkEnd { Done, Unfinished };

  TImportRecord& Record();
  // The unfinished files of the record, each carried on from where it got;
  // false when one stays unfinished.
  bool FinishRecorded();
  // The new file name of the import folder taken and worked.
  void ImportFile(const std::string& name);
  // A gateway client once the gateway answers (its port open, its versions
  // kept); nothing, and the activity, when the port is closed.
  std::optional<TQGX_Connect> ConnectGateway();
  // The names of a file about to be taken: where it is, its working and
  // archive names in bak/ and its export file.
  TRecordedFile NamesOf(const std::string& name);
  // Moves the order file into bak/ (created when missing) under its working
  // name, recorded. A file that is gone is passed over quietly (nullopt); a
  // file that stays where it is, unread, is refused while it stays as it
  // was, logged and shown, and onImportStopped is told (stopped set).
  std::optional<TRecordedFile> TakeOrderFile(TRecordedFile file, bool& stopped);
  // A taken file from its recorded stage to its end; connect is the
  // gateway when it was reached already.
  // resumed: a file of the record, named in an activity once a run.
  TWorkEnd Work(TRecordedFile& file, std::optional<TQGX_Connect>& connect, bool resumed);
  // The steps of Work.
  bool NumberAndExport(TRecordedFile& file, TQGX_Connect& connect);
  void Archive(TRecordedFile& file);
  void Print(TRecordedFile& file);
  void Send(TRecordedFile& file);
  // The data lines split into fields; nullopt, and the reason shown, when a
  // line's field count does not match the column list keys.
  std::optional<TOrderRows> ReadOrderRows(const std::string& path, const std::vector<std::string>& keys);
  // The export file cut back to the end of its last recorded line, so that
  // a line written before a crash but not recorded is written once.
  void TrimExport(const TRecordedFile& file, const std::vector<TRecordedOrder>& orders);
  // What is left of a recorded file, for its activity.
  std::string WhatIsLeft(const TRecordedFile& file);
  void AssignTrackingNumber(TWayBillPage& page, TQGX_Connect& connect);

  TClientCore& core_;
  TWaybillPrinting& printing_;
  TPrintJobQueue* printJobs_;
  TOrderFolderWatch folder_;
  std::unique_ptr<TImportRecord> record_;
  std::set<std::int64_t> resumeShown_;
  bool toldNotOwner_ = false;
};

}  // namespace qgx::client
