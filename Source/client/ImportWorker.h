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
// bak/<file name>_yyyyMMdd_HHmmss when the run ends. So a file that cannot
// be moved is never read, a file put in the folder under the same name
// during the run is a file of its own, and a restart of the program, even
// after a crash in the middle of a run, finds nothing to import twice (the
// file of an interrupted run stays in bak/ under its working name).
//
// Further rules keep a run from doing half a job: a file is taken only once
// it has stood still from one tick to the next and ends with a line break
// (TOrderFolderWatch); a file with a line whose field count does not match
// the column list is refused before anything is asked of the gateway; and a
// file that cannot be taken is passed over while it stays as it was and the
// program runs (a restart tries it again): the failure is logged and shown, the import timer stays off and the
// system page is told (onImportStopped).
//
// While a run works, the print service's jobs wait (the run's message boxes
// run the event loop): the run holds the print job queue when it has one.
//
// Runs on the main thread, from the timer.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/ClientCore.h"
#include "client/OrderFolderWatch.h"
#include "client/PrintJobQueue.h"
#include "client/QGX_Connect.h"
#include "foundation/waybill/WayBillPage.h"

namespace qgx::client {

// The printing step as the import sees it (PrintWaybills).
class TWaybillPrinting {
 public:
  virtual ~TWaybillPrinting() = default;
  virtual void PrintWaybills(TWayBillPageList& list) = 0;
};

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
  // The order file of a run: where it was found, where it is read (in bak/
  // under its working name) and its archive name.
  struct TTakenFile {
    std::string found, working, archived;
  };

  // The run itself, while the print jobs wait; its steps follow.
  void ImportFile(const std::string& name);
  // A gateway client once the gateway answers (its port open, its versions
  // kept); nothing, and the activity, when the port is closed. The order
  // file stays where it is.
  std::optional<TQGX_Connect> ConnectGateway();
  // Moves the order file into bak/ (created when missing) under its working
  // name. A file that stays where it is, unread, is refused while it stays
  // as it was, logged and shown, and onImportStopped is told; the run then
  // leaves the timer off.
  std::optional<TTakenFile> TakeOrderFile(const std::string& name);
  // The taken file's lines into waybills: numbers, export lines and places
  // in printList. False when a line's field count refused the whole file.
  bool ReadOrders(const TTakenFile& file, const std::string& exportFile, TQGX_Connect& connect,
                  TWayBillPageList& printList);
  // Its steps: the data lines split into fields (nullopt, and the reason
  // shown, when a line's field count does not match the column list keys),
  // then one waybill per row.
  using TOrderRows = std::vector<std::vector<std::string>>;
  std::optional<TOrderRows> ReadOrderRows(const TTakenFile& file, const std::vector<std::string>& keys);
  void MakeWaybills(const TOrderRows& rows, const std::vector<std::string>& keys, const std::string& exportFile,
                    TQGX_Connect& connect, TWayBillPageList& printList);
  // The taken file gets its archive name; a failure is logged and shown
  // (the file was read and stays under its working name).
  void Archive(const TTakenFile& file);
  void AssignTrackingNumber(TWayBillPage& page, TQGX_Connect& connect);

  TClientCore& core_;
  TWaybillPrinting& printing_;
  TPrintJobQueue* printJobs_;
  TOrderFolderWatch folder_;
};

}  // namespace qgx::client
