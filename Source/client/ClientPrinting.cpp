/*
 * Prints a waybill list in two steps. PrintOnly checks that the template chosen at the last load
 * is a file in the program folder. The report printer then fills each record's variables through
 * ReportGetValue, every barcode that came out empty is logged, and one transfer form is built per
 * waybill. Upload hands those forms to TWaybillUpload and turns its message or exception into text
 * for the clerk's box. Print runs both and uploads only when the print went through.
 */
#include "client/ClientPrinting.h"

#include <filesystem>
#include <system_error>

#include "client/DateText.h"
#include "client/QGX_Connect.h"
#include "client/WaybillUpload.h"
#include "foundation/base/API_Common.h"
#include "foundation/waybill/WaybillReportText.h"
#include "platform/Text.h"

namespace qgx::client {
namespace {

// Groups 12 digits as 1234-5678-9012 and 10 digits as 1234-5678-90; any other length is left as it
// is.
std::string GroupedTrackingNumber(const std::string& n) {
  if (n.size() == 12) return n.substr(0, 4) + "-" + n.substr(4, 4) + "-" + n.substr(8);
  if (n.size() == 10) return n.substr(0, 4) + "-" + n.substr(4, 4) + "-" + n.substr(8);
  return n;
}

// key: the waybill field the date is read from, named when it is empty.
std::chrono::year_month_day DateOf(const std::string& text, std::string_view key) {
  return TAPI_Common().TransDate(text, TAPI_Common::TTransDateForm::Client, key);
}

std::string TwoDigits(unsigned value) {
  // Keeps the last two decimal digits: 7 gives 07, 12 gives 12.
  return std::string(1, static_cast<char>('0' + value / 10 % 10)) + static_cast<char>('0' + value % 10);
}

bool IsNameAllowed(const std::string& name) {
  // Keeps the template a plain file name in the program folder: no separators, no drive colon and
  // no parent step.
  return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find(':') == std::string::npos && name.find("..") == std::string::npos;
}

constexpr char kPrintFailureBox[] = "Error occured in function HowToUseFastReport: ";

// The clerk's line for a barcode printed empty: the waybill by its
// tracking number and the field by its report variable.
std::string EmptyBarcodeActivity(const report::BarcodeFailure& f, const TWayBillPageList& list) {
  // A record outside the list leaves the tracking number empty instead of indexing past the list.
  const std::string waybill = f.record >= 0 && f.record < list.Count() ? list[f.record].tracking_number() : "";
  return "條碼無法列印=>" + waybill + " [" + f.variable + "]";
}

}  // namespace

bool ReportGetValue(const std::string& rawName, const TWayBillPage& p, const std::string& fileVersion,
                    const std::string& dbVersion, std::string& value) {
  // Lowercased so that template variable names match in any letter case.
  const std::string name = platform::LowerCase(rawName);
  if (name == "tracking_number") {
    value = GroupedTrackingNumber(p.tracking_number());
  } else if (name == "vorn_version") {
    // A version shorter than six characters is kept whole.
    value = fileVersion.substr(0, 6);
  } else if (name == "kemu5_version") {
    value = dbVersion;
  } else if (name == "send_date_cap") {
    value = p.Send_Date().empty() ? std::string() : FormatDate(DateOf(p.Send_Date(), "Send_Date"), '-');
  } else if (name == "delivery_date_cap") {
    // Unlike send_date_cap, there is no empty check here: the date goes to the conversion as it
    // is.
    value = FormatDate(DateOf(p.Delivery_Date(), "Delivery_Date"), '-');
  } else if (name == "delivery_date_mm") {
    value = TwoDigits(unsigned(DateOf(p.Delivery_Date(), "Delivery_Date").month()));
  } else if (name == "delivery_date_dd") {
    value = TwoDigits(unsigned(DateOf(p.Delivery_Date(), "Delivery_Date").day()));
  } else if (name == "price_in_vert") {
    // An ordinal comparison: "120" shows the mark, "0", "" and "-5" do not.
    value = p.Product_price() > std::string("0") ? VerticalMark("代", "收") : std::string();
  } else if (std::optional<std::string> text = WaybillReportText(name, p)) {
    value = std::move(*text);
  } else {
    return false;
  }
  return true;
}

TPrintOutcome TClientPrinting::PrintOnly(TWayBillPageList& list) {
  const std::string& reportName = core_.strReportName;
  TPrintOutcome outcome;
  // Nothing is printed then, and the activity list and the app log say why,
  // naming the template (an empty name: the paper chose none).
  auto fault = [&](const std::string& what, const std::string& detail) {
    outcome.failure = what + "=>" + reportName + detail;
    core_.AddWatchAction("錯誤", outcome.failure);
    core_.WriteAppLog("Log", "|Error|PrintWaybills:" + outcome.failure);
  };
  std::error_code ec;
  // An empty name, which PaperToTemplate gives for an unknown paper, also fails here.
  if (!IsNameAllowed(reportName) || !std::filesystem::is_regular_file(core_.ProgramDir() + reportName, ec)) {
    fault("找不到列印範本", "");
    return outcome;
  }
  const TClientSettings& s = core_.Active();
  std::vector<report::BarcodeFailure> emptyBarcodes;
  try {
    // The callback indexes list by record number, so the printer must ask only for records
    // 0..Count()-1.
    emptyBarcodes = printer_.Print(core_.ProgramDir() + reportName, s.Export_Printer, list.Count(),
                                   [&](int record, const std::string& name, std::string& value) {
                                     return ReportGetValue(name, list[record], core_.string_FileVersion,
                                                           core_.address_db_version, value);
                                   });
  } catch (const std::exception& e) {
    // printed stays false and forms stays empty, so Print skips the upload.
    fault("列印範本無法列印", std::string(": ") + e.what());
    outcome.messages.push_back(kPrintFailureBox + std::string(e.what()));
    return outcome;
  }
  outcome.printed = true;
  outcome.job = printer_.LastJobId();
  for (const report::BarcodeFailure& f : emptyBarcodes) {
    core_.WriteAppLog("Log", "|Error|PrintWaybills:" + report::BarcodeFailureText(f));
    core_.AddWatchAction("錯誤", EmptyBarcodeActivity(f, list));
  }
  // The export column count is logged once per waybill, and not at all while no export list has
  // been loaded.
  for (int i = 0; i < list.Count(); ++i)
    if (core_.exportColumnCount >= 0)
      core_.WriteAppLog("Log", "TData Count = " + std::to_string(core_.exportColumnCount));
  // Each waybill goes as it was printed, print time included, now or later.
  const std::string printTime = FormatDateTime("yyyy/MM/dd HH:mm:ss", core_.Clock().Now());
  // All forms share one print time, taken after the printing has finished.
  for (int i = 0; i < list.Count(); ++i)
    outcome.forms.push_back(TQGX_Connect::TransferWaybillForm(list[i].CustomerID(), list[i], printTime));
  return outcome;
}

void TClientPrinting::Upload(TPrintOutcome& outcome, const TFormsSettled& settled) {
  try {
    // A message from the upload, if there is one, becomes a box for the caller to show.
    const std::string message = TWaybillUpload(core_).Send(outcome.forms, settled);
    if (!message.empty()) outcome.messages.push_back(message);
  } catch (const std::exception& e) {
    // An upload failure becomes box text with the same prefix as a print failure; it does not
    // propagate.
    outcome.messages.push_back(kPrintFailureBox + std::string(e.what()));
  }
}

TPrintOutcome TClientPrinting::Print(TWayBillPageList& list) {
  TPrintOutcome outcome = PrintOnly(list);
  // Nothing is sent when the printing did not go through.
  if (outcome.printed) Upload(outcome, {});
  return outcome;
}

}  // namespace qgx::client
