// A 1,000-page directprint as the print step runs it, without the printer:
// the template loaded, the pages prepared with the gateway's report values
// and rendered to one PDF document. Reports pages per second.
//   build/bench/report/report_bench --benchmark_min_time=3
#include <benchmark/benchmark.h>

#include <string>

#include "SampleWaybill.h"
#include "foundation/base/API_Common.h"
#include "gateway/print/WaybillReportValues.h"
#include "report/Report.h"

namespace {

constexpr int kPages = 1000;

qgx::TWayBillPageList SamplePages() {
  qgx::TWayBillPageList pages;
  for (int i = 0; i < kPages; ++i) pages.Add(qgx::tools::SampleWaybill("9051" + std::to_string(10000000 + i)));
  return pages;
}

void BM_DirectPrintToPdf(benchmark::State& state, const char* templateName) {
  const qgx::TWayBillPageList pages = SamplePages();
  const qgx::TAPI_Common common;
  const std::string file = std::string(QGX_DIST_DIR) + "/" + templateName;
  std::size_t bytes = 0;
  for (auto _ : state) {
    qgx::report::UserDataSet data("WaybillDataSet", pages.Count());
    qgx::report::Report report;
    report.SetOnGetValue([&](const std::string& var, qgx::report::ReportValue& value) {
      qgx::gateway::WaybillReportValue(pages[data.RecNo()], var, value, common);
    });
    report.LoadFromFile(file);
    report.BindMasterData("Masterdata1", data);
    report.PrepareReport();
    const std::string pdf = report.ExportPdf();
    bytes = pdf.size();
    benchmark::DoNotOptimize(pdf.data());
  }
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(kPages) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
}

BENCHMARK_CAPTURE(BM_DirectPrintToPdf, label, "waybill_label.fr3")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DirectPrintToPdf, a4_3copy, "waybill_a4_3copy.fr3")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
