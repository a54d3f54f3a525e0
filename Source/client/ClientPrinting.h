// ClientPrinting: the printing step of the desktop client: a waybill list
// printed through the template of the paper setting (or of a print request)
// on the printer setting, each waybill's report variables answered by
// ReportGetValue, and every printed waybill then sent to the gateway with
// transfer_waybill (WaybillUpload, which keeps what the gateway cannot take
// for later). The printing itself shows no box: it answers the boxes the
// clerk is to see, and its caller shows them, the import waiting for each to
// be closed and the print service not (its reply must not wait).
//
// Runs on the main thread, one print at a time.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "client/ClientCore.h"
#include "client/WaybillPrinting.h"
#include "foundation/waybill/WayBillPage.h"
#include "report/BarcodeFailure.h"

namespace qgx::client {

// The value of a report variable for one record: sets value and answers
// true, or answers false for a name it does not know.
using TReportValueFn = std::function<bool(int record, const std::string& name, std::string& value)>;

// The report engine as the printing step uses it: the template file,
// records 0..count-1 bound to the band Masterdata1 of the data set
// WaybillDataSet, printed on printer without a dialog. Raises on failure;
// answers the barcodes it printed empty.
class TReportPrinter {
 public:
  virtual ~TReportPrinter() = default;
  virtual std::vector<report::BarcodeFailure> Print(const std::string& templateFile, const std::string& printer,
                                                    int count, const TReportValueFn& value) = 0;
  // The printer's id of the last job handed over; 0 when it gives none.
  virtual int LastJobId() const { return 0; }
};

// The client's report variables (names without letter case); false for a
// name outside its table. fileVersion and dbVersion are the two version
// texts the waybill shows.
bool ReportGetValue(const std::string& name, const TWayBillPage& page, const std::string& fileVersion,
                    const std::string& dbVersion, std::string& value);

class TClientPrinting final : public TWaybillPrinting {
 public:
  TClientPrinting(TClientCore& core, TReportPrinter& printer) : core_(core), printer_(printer) {}

  // Prints the list and sends its waybills. Nothing is printed or sent for a
  // template name with a folder part or without a file of that name in the
  // program folder, nor when the template cannot be loaded or printed; each
  // of these adds an activity "錯誤" and an app-log line that name the
  // template. A barcode printed empty (its symbology cannot carry its
  // value, or its box cannot hold the symbol) gets an app-log line of its
  // own and an activity "錯誤" naming the waybill and the field. Shows no
  // box.
  TPrintOutcome Print(TWayBillPageList& list);
  // The two halves of Print: the list printed, and what it printed sent
  // (settled tells which forms are settled, TWaybillUpload).
  TPrintOutcome PrintOnly(TWayBillPageList& list) override;
  void Upload(TPrintOutcome& outcome, const TFormsSettled& settled) override;

 private:
  TClientCore& core_;
  TReportPrinter& printer_;
};

}  // namespace qgx::client
