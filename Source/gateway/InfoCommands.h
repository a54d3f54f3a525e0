// The information and settings commands of the command path /qgx: the
// gateway's state, the contract customers (local and as the back end sees
// them), the companion product's version and its connection report, the four
// code tables, four settings, and the start of the program folder's
// autostart.bat.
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
void ProcessCmd_SetqbQGX(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_GetqbQGX(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_SetOBTmask(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryCustomers_Server(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_VornConnections(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_TempCodeInfo(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_SizeCodeInfo(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_DstCodeInfo(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_TZoneCodeInfo(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_InternetOnline(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_OBTOnline(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_SetUploadOBT(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void QGXP(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);

// The items of text split at "|" and at blanks (an item in double quotes may
// hold them), sorted without regard to letter case, each item that equals a
// kept one but for letter case dropped (the first met is kept), joined by "|"
// with items holding blanks, double quotes or "|" in double quotes.
std::string DedupeCustomerList(const std::string& text);

// Signals job and waits until the job has reset it, testing every poll, for
// at most window of clock's time. Returns whether the reset was seen.
bool WaitForJobReset(platform::TEvent& job, std::chrono::milliseconds window, std::chrono::milliseconds poll,
                     platform::Clock& clock);

}  // namespace qgx::gateway
