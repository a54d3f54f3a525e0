// DispatchCommands: the commands of the tracking-number recall and of the
// customers' allocation marks: terminate_trackingnumber returns every free
// number of the companion product at once (and fails with the reason when a
// step failed or numbers stayed free), dispatchinfo reports a type's
// allocation flag (D_Flag) and clearblack clears the customer's block marks
// that the deadline recall leaves in customer.dispatchflag.
//
// Handlers of the command table: each sets status "OK" on success and raises
// the failure text otherwise (dispatchinfo answers "ERROR" itself when the
// rule row cannot be read).
#pragma once

#include "foundation/requests/NameValueList.h"
#include "gateway/base/CommandContext.h"

namespace qgx::gateway {

void ProcessCmd_TerminateTrackingNumber(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_DispatchInfo(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_DispatchFlag_Clear(const CommandContext& ctx, NameValueList& params, NameValueList& reply);

}  // namespace qgx::gateway
