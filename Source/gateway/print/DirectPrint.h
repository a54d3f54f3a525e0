// DirectPrint: the command directprint and the print state of the core
// module. A request's pages become TWayBillPage records, printed through a
// template of the program folder onto a CUPS destination by the report
// engine. One print at a time: the state and the engine are used only under
// FDirectPrint_Lock, which no other lock of the core module is taken under.
#pragma once

#include <memory>
#include <string>

#include "foundation/base/API_Common.h"
#include "foundation/requests/NameValueList.h"
#include "foundation/waybill/WayBillPage.h"
#include "gateway/base/CommandContext.h"
#include "gateway/base/LockRanks.h"
#include "platform/Mutex.h"
#include "platform/ThreadSafety.h"
#include "report/ReportValue.h"
#include "report/UserDataSet.h"

namespace qgx::gateway {

class TDirectPrint {
 public:
  // Takes the request's pages (pages 1, 2, ... up to the first without a
  // tracking number, at most maxPages) and prints them, all under the print
  // lock: one print at a time. Returns the empty text when there were no
  // pages or they were printed (or, with directprint "N", prepared), else why
  // nothing was printed: a template name that is not a plain .fr3 file name
  // of the program folder, a missing template, or a failure while preparing
  // or printing (logged). Raises for a template that does not load or lacks
  // its band.
  std::string Print(const NameValueList& params, int maxPages, bool maskLog);
  // The pages of the last print, once it has returned (tests read them;
  // the service does not).
  const TWayBillPageList& Pages() const { return *PrintDataList; }

 private:
  // REQUIRES: FDirectPrint_Lock held.
  std::string PrintReport(const TWayBillPageList& pages, const std::string& printer, const std::string& paper,
                          const std::string& directprint, bool maskLog) QGX_REQUIRES(FDirectPrint_Lock);
  // The report engine's value callback: the page at the data set's record.
  void ReportGetValue(const std::string& VarName, report::ReportValue& Value);

  platform::Mutex FDirectPrint_Lock{lock_ranks::kDirectPrint};
  std::unique_ptr<TWayBillPageList> PrintDataList;
  std::unique_ptr<report::UserDataSet> frxUserDataSetWaybillLabel;
  std::string strReportName;
  std::string strExport_Printer;
  TAPI_Common common;
};

// directprint: pages 1, 2, ... up to the first without a tracking number and
// at most FMaxCountAddrParsing. status "OK" when nothing was to print or the
// pages printed; "ERROR" with the reason in message when pages were given
// and nothing printed.
void ProcessCmd_DirectPrint(const CommandContext& ctx, NameValueList& params, NameValueList& reply);

}  // namespace qgx::gateway
