// EngineReportPrinter: the printing step's report interface on the shared
// report engine (Source/report): the template loaded, the data set bound to
// Masterdata1, the values answered per record, printed on the named CUPS
// destination without a dialog.
#pragma once

#include "client/ClientPrinting.h"

namespace qgx::client {

class EngineReportPrinter final : public TReportPrinter {
 public:
  std::vector<report::BarcodeFailure> Print(const std::string& templateFile, const std::string& printer, int count,
                                            const TReportValueFn& value) override;

  // The CUPS job id of the last print handed over; 0 before the first.
  // The job's output (a PDF printer's file, say) carries that number: tests
  // and benchmarks find the printed pages by it.
  int LastJobId() const override { return lastJobId_; }

 private:
  int lastJobId_ = 0;
};

}  // namespace qgx::client
