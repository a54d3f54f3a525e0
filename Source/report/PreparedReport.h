// PreparedReport: the pages of a report run, each view placed on its page
// with the text it shows. What the renderer draws and the printer prints;
// it refers to the views of the template it was prepared from, which must
// outlive it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "report/BarcodeBars.h"
#include "report/BarcodeFailure.h"
#include "report/ReportTemplate.h"
#include "report/ReportValue.h"
#include "report/UserDataSet.h"

namespace qgx::report {

struct PlacedView {
  const View* view = nullptr;
  double left = 0, top = 0;  // on the page, in template pixels
  std::string text;          // memo text or barcode data, formatted
  // A barcode's symbol; none when its text is empty, cannot be encoded or
  // does not fit its box at kMinModuleDots a module.
  std::optional<BarcodeBars> bars;
};

struct PreparedPage {
  double width = 0, height = 0;  // template pixels
  double printerResolution = kDefaultPrinterResolution;
  std::vector<PlacedView> views;
};

struct PreparedReport {
  std::vector<PreparedPage> pages;
  std::string pictureFolder;
  std::vector<BarcodeFailure> barcodeFailures;  // in page order
};

// The value callback: set value for the variable name (as the template
// writes it); leaving it untouched keeps the empty text.
using GetValueEvent = std::function<void(const std::string& varName, ReportValue& value)>;

// The master-data bands bound to data sets, by band.
struct BandBinding {
  const Band* band = nullptr;
  UserDataSet* dataSet = nullptr;
};

// Runs every page of the template: page header on top, page footer at the
// bottom, each bound master-data band once per record of its data set
// (a new page before each record after the first where the band asks for
// it, or when the band no longer fits). An unbound master-data band prints
// nothing. getValue is asked once per record for each variable the printed
// bands use; what it raises passes on. Barcodes are encoded here; those
// that cannot be, or whose box cannot hold them at kMinModuleDots printer
// dots a module, are listed in barcodeFailures.
PreparedReport PrepareReport(const ReportTemplate& report, const std::vector<BandBinding>& bindings,
                             const GetValueEvent& getValue);

}  // namespace qgx::report
