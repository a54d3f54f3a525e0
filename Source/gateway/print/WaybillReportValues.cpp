/*
 * Answers one report variable from one waybill page. The name is lowercased, the gateway's own
 * variables are served first, and every other name goes to WaybillReportText.
 */
#include "gateway/print/WaybillReportValues.h"

#include "foundation/base/DateTime.h"
#include "foundation/waybill/WaybillReportText.h"
#include "platform/Text.h"

namespace qgx::gateway {
namespace {

std::chrono::year_month_day DeliveryDate(const TWayBillPage& p, const TAPI_Common& common) {
  return common.TransDate(p.Delivery_Date(), TAPI_Common::TTransDateForm::Gateway, "Delivery_Date");
}

std::string DeliveryDateCaption(const TWayBillPage& p, const TAPI_Common& common) {
  return FormatDate(DeliveryDate(p, common), '/');
}

}  // namespace

void WaybillReportValue(const TWayBillPage& p, const std::string& varName, report::ReportValue& value,
                        const TAPI_Common& common) {
  const std::string name = platform::LowerCase(varName);
  // The gateway never prints the sender's name, and its delivery month and
  // day are numbers that a template's display format pads.
  if (name == "sender_name") {
    // Fixed text, whatever the page holds.
    value = std::string("??");
  } else if (name == "delivery_date_cap") {
    value = DeliveryDateCaption(p, common);
  } else if (name == "delivery_date_mm") {
    // A plain number without padding: March gives 3, not "03".
    value = static_cast<std::uint32_t>(static_cast<unsigned>(DeliveryDate(p, common).month()));
  } else if (name == "delivery_date_dd") {
    value = static_cast<std::uint32_t>(static_cast<unsigned>(DeliveryDate(p, common).day()));
  } else if (std::optional<std::string> text = WaybillReportText(name, p)) {
    value = std::move(*text);
  }
}

}  // namespace qgx::gateway
