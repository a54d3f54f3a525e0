#include "client/EngineReportPrinter.h"

#include "report/Report.h"

namespace qgx::client {

std::vector<report::BarcodeFailure> EngineReportPrinter::Print(const std::string& templateFile,
                                                               const std::string& printer, int count,
                                                               const TReportValueFn& value) {
  report::UserDataSet data("WaybillDataSet", count);
  report::Report report;
  report.SetOnGetValue([&](const std::string& name, report::ReportValue& v) {
    std::string text;
    // A name outside the client's table prints empty, as the engine does
    // for a value the callback leaves alone.
    if (value(data.RecNo(), name, text)) v = std::move(text);
  });
  report.LoadFromFile(templateFile);
  report.BindMasterData("Masterdata1", data);
  report.PrepareReport();
  lastJobId_ = report.Print(printer, "Rivo_Lumo waybills");
  return report.BarcodeFailures();
}

}  // namespace qgx::client
