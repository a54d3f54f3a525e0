// Renders each waybill template of a program folder from the sample waybill
// and from the longest one (<template>_long.png), with the gateway's report
// values, as PNG pictures:
//   qgx_render_waybill_samples <program folder> <output folder> [pdf]
// ("pdf" writes each template's PDF beside its picture).
// The pictures under docs/ are made with it.
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "SampleWaybill.h"
#include "foundation/base/API_Common.h"
#include "gateway/print/WaybillReportValues.h"
#include "report/Report.h"

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "pdf")) {
    std::fprintf(stderr, "usage: %s <program folder> <output folder> [pdf]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1], out = argv[2];
  try {
    const qgx::TAPI_Common common;
    // The everyday waybill, and beside it the longest values the boxes hold.
    for (const char* kind : {"", "_long"}) {
      qgx::TWayBillPageList pages;
      pages.Add(*kind ? qgx::tools::LongestWaybill() : qgx::tools::SampleWaybill());
      for (const char* name : {"waybill_label", "waybill_a4_1", "waybill_a4_2", "waybill_a4_3copy"}) {
        qgx::report::UserDataSet data("WaybillDataSet", pages.Count());
        qgx::report::Report report;
        report.SetOnGetValue([&](const std::string& var, qgx::report::ReportValue& value) {
          qgx::gateway::WaybillReportValue(pages[data.RecNo()], var, value, common);
        });
        report.LoadFromFile(folder + "/" + name + ".fr3");
        report.BindMasterData("Masterdata1", data);
        report.PrepareReport();
        const std::string file = out + "/" + name + kind;
        // The label at its printer's resolution; the sheets at the same
        // scale of detail.
        report.ExportPng(0, std::string(name) == "waybill_label" ? 203 : 110, file + ".png");
        std::printf("%s.png\n", file.c_str());
        if (argc == 4) {
          std::FILE* f = std::fopen((file + ".pdf").c_str(), "wb");
          if (!f) throw std::runtime_error("cannot write " + file + ".pdf");
          const std::string pdf = report.ExportPdf();
          std::fwrite(pdf.data(), 1, pdf.size(), f);
          std::fclose(f);
        }
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
