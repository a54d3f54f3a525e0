// WaybillReportValues: what the gateway's waybill templates show for each
// report variable, read from the waybill being printed. The print step of
// directprint answers the report engine's value callback with it; the
// pictures of the templates and the print benchmark use it too. Only the
// gateway's own values are here; the rest are WaybillReportText's, which
// the desktop client answers too.
// Stateless; safe on any thread.
#pragma once

#include <string>

#include "foundation/base/API_Common.h"
#include "foundation/waybill/WayBillPage.h"
#include "report/ReportValue.h"

namespace qgx::gateway {

// Sets value for the variable varName (letter case ignored) from page p. A
// name the waybill templates do not use leaves value untouched. Raises
// EConvertError for a delivery date TransDate cannot read when varName is
// one of the three delivery-date variables.
void WaybillReportValue(const TWayBillPage& p, const std::string& varName, report::ReportValue& value,
                        const TAPI_Common& common);

}  // namespace qgx::gateway
