// TransferWaybill: the command transfer_waybill. One waybill arrives as
// request items, becomes one JSON waybill record (37 members in a fixed
// order) and is posted to the back end's /quoba_waybills under the
// customer's login and token.
//
// Failures raise: the system's messages, the HTTP client's own message
// when the exchange fails, and WaybillRefused when the back end answers
// but does not accept the waybill. Safe on any thread; no lock is held
// during the HTTP exchange.
#pragma once

#include "foundation/base/Exception.h"
#include "foundation/requests/NameValueList.h"
#include "gateway/base/CommandContext.h"

namespace qgx::gateway {

// The back end answered and refused the waybill ("傳輸失敗，原因：" + reason).
class WaybillRefused : public qgx::Exception {
 public:
  using qgx::Exception::Exception;
  const char* ClassName() const noexcept override { return "WaybillRefused"; }
};

// The command: refused while the upload switch (FOBTActive) is off. The
// service's own uploads (UploadOBT) switch it on first.
void ProcessCmd_TransferWaybill(const CommandContext& ctx, NameValueList& Request, NameValueList& Reply);

}  // namespace qgx::gateway
