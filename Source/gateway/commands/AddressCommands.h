// The address commands of the command path /qgx: routing codes, bases,
// distances, delivery time slots, the notice board and the database
// versions through the address-parser binding, and the two lists read from
// the address database itself (special zip codes, sub-bases).
//
// Handlers of the command table: each sets status "OK" on success and raises
// the failure text otherwise. Every use of the binding and of
// conAddressSqlite holds FKemu5Qel_DLL_Lock, taken once per item.
#pragma once

#include "foundation/requests/NameValueList.h"
#include "gateway/base/CommandContext.h"

namespace qgx::gateway {

void ProcessCmd_QueryKemu5(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryKemu5UTF8(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryKemu7(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryKemu7UTF8(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryKemu7Dash(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryKemu7DashUTF8(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryKemu5Quoba(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryKemu5QuobaUTF8(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryBase(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_TestDeliveryTimezone(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryBoard(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryAddressVersion(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryAddressVersionServer(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryBaseDistance(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_QueryDistance(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_SpecialZip(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_SubBase(const CommandContext& ctx, NameValueList& params, NameValueList& reply);

}  // namespace qgx::gateway
