// ImportWorker: ImportNewestFile, one run of the timed import: the newest
// order file of the import folder becomes waybills (by the import column
// list), each with routing codes, bases and a tracking number from the
// gateway, an export line and a place in the print list; the order file
// then goes to bak/ and the list is printed.
//
// Two rules keep a run from doing half a job: a file is taken only once its
// size and time have stayed the same from one tick to the next (a file still
// being written waits), and a file with a line whose field count does not
// match the column list is refused before anything is asked of the gateway.
//
// Runs on the main thread, from the timer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "client/ClientCore.h"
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
  TImportWorker(TClientCore& core, TWaybillPrinting& printing) : core_(core), printing_(printing) {}

  void ImportNewestFile();

  // The export file of an order file: the import folder replaced by the
  // export folder, ".txt" by the time stamp and ".txt".
  static std::string ExportFileName(const std::string& orderFile, const TClientSettings& s, double now);
  // A waybill from the fields of one data line (the columns applied to the
  // defaults); asks the gateway through connect for codes and bases.
  TWayBillPage MakeWaybill(const std::vector<std::string>& keys, const std::vector<std::string>& fields,
                           TQGX_Connect& connect) const;

 private:
  struct TFileState {
    std::filesystem::path path;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type time;
    bool operator==(const TFileState&) const = default;
  };
  // True when the file looks as it did at the last tick.
  bool Settled(const std::filesystem::path& file);
  void Archive(const std::string& orderFile, const std::string& name);
  void AssignTrackingNumber(TWayBillPage& page, TQGX_Connect& connect);

  TClientCore& core_;
  TWaybillPrinting& printing_;
  std::optional<TFileState> lastSeen_;
};

}  // namespace qgx::client
