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

#include "foundation/NameValueList.h"
#include "platform/Clock.h"
#include "platform/Event.h"

namespace qgx::gateway {

class TdmQGX_SERVICE_Core;

void ProcessCmd_QueryQgxInfo(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryCustomers(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryVornVersion(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_TempCodeInfo(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_SizeCodeInfo(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_DstCodeInfo(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_TZoneCodeInfo(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_InternetOnline(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_OBTOnline(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void QGXP(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);

// Signals job and waits until the job has reset it, testing every poll, for
// at most window of clock's time. Returns whether the reset was seen.
bool WaitForJobReset(platform::TEvent& job, std::chrono::milliseconds window, std::chrono::milliseconds poll,
                     platform::Clock& clock);

}  // namespace qgx::gateway
