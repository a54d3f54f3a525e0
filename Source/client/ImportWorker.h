// ImportWorker: ImportNewestFile, one run of the timed import: the newest
// order file of the import folder becomes waybills (by the import column
// list), each with routing codes, bases and a tracking number from the
// gateway, an export line and a place in the print list; the order file
// then goes to bak/ and the list is printed.
//
// Three rules keep a run from doing half a job or a job twice: a file is
// taken only once its size and time have stayed the same from one tick to the
// next (a file still being written waits; TOrderFolderWatch); a file with a
// line whose field count does not match the column list is refused before
// anything is asked of the gateway; and a file that cannot be moved to bak/
// is never taken again: the failure is logged and shown, and the import
// timer stays off.
//
// While a run works, the print service's jobs wait (the run's message boxes
// run the event loop): the run holds the print job queue when it has one.
//
// Runs on the main thread, from the timer.
#pragma once

#include <string>

#include "client/ClientCore.h"
#include "client/OrderFolderWatch.h"
#include "client/PrintJobQueue.h"
#include "client/QGX_Connect.h"
#include "foundation/WayBillPage.h"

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

  // The export file of an order file: the import folder replaced by the
  // export folder, ".txt" by the time stamp and ".txt".
  static std::string ExportFileName(const std::string& orderFile, const TClientSettings& s, double now);
  // A waybill from the fields of one data line (the columns applied to the
  // defaults); asks the gateway through connect for codes and bases.
  TWayBillPage MakeWaybill(const std::vector<std::string>& keys, const std::vector<std::string>& fields,
                           TQGX_Connect& connect) const;

 private:
  // The run itself, while the print jobs wait.
  void ImportFile(const std::string& name);
  // Moves the order file to bak/ (created when missing). A file that stays
  // where it is is refused for good, logged and shown, and the run leaves
  // the timer off (timerBackOn).
  void Archive(const std::string& orderFile, const std::string& name, bool& timerBackOn);
  void AssignTrackingNumber(TWayBillPage& page, TQGX_Connect& connect);

  TClientCore& core_;
  TWaybillPrinting& printing_;
  TPrintJobQueue* printJobs_;
  TOrderFolderWatch folder_;
};

}  // namespace qgx::client
