// The information commands of the command path /qgx: the gateway's state,
// the local contract customers, the companion product's version, the four
// code tables, and the start of the program folder's autostart.bat. The
// customers as the back end sees them are in CustomerServerCommands.h, the
// settings commands in SettingsCommands.h.
//
// Handlers of the command table: each sets status "OK" on success and raises
// the failure text otherwise (qgxp and the code tables swallow theirs).
#pragma once

#include <chrono>
#include <string>

#include "foundation/requests/NameValueList.h"
#include "gateway/base/CommandContext.h"
#include "platform/Clock.h"
#include "platform/Event.h"

namespace qgx::gateway {

void ProcessCmd_QueryQgxInfo(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryCustomers(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryVornVersion(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_TempCodeInfo(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_SizeCodeInfo(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_DstCodeInfo(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_TZoneCodeInfo(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_InternetOnline(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_OBTOnline(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void QGXP(const CommandContext& ctx, NameValueList& params, NameValueList& reply);

// Signals job and waits until the job has reset it, testing every poll, for
// at most window of clock's time, and no longer once stop (when given) is
// set. Returns whether the reset was seen.
bool WaitForJobReset(platform::TEvent& job, std::chrono::milliseconds window, std::chrono::milliseconds poll,
                     platform::Clock& clock, platform::TEvent* stop = nullptr);

}  // namespace qgx::gateway
