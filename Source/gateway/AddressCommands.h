// The address commands of the command path /qgx: routing codes, bases,
// distances, delivery time slots, the notice board and the database
// versions through the address-parser binding, and the two lists read from
// the address database itself (special zip codes, sub-bases).
//
// Handlers of the command table: each sets status "OK" on success and raises
// the failure text otherwise. Every use of the binding and of
// conAddressSqlite holds FKemu5Qel_DLL_Lock, taken once per item.
#pragma once

#include "foundation/NameValueList.h"

namespace qgx::gateway {

class TdmQGX_SERVICE_Core;

void ProcessCmd_QueryKemu5(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryKemu5UTF8(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryKemu7(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryKemu7UTF8(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryKemu7Dash(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryKemu7DashUTF8(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryKemu5Quoba(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryKemu5QuobaUTF8(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryBase(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_TestDeliveryTimezone(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryBoard(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryAddressVersion(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryAddressVersionServer(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryBaseDistance(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryDistance(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_SpecialZip(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_SubBase(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);

}  // namespace qgx::gateway
