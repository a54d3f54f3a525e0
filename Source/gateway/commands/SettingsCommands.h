// The settings commands of the command path /qgx: set_qbqgx, get_qbqgx,
// set_obtmask and set_uploadobt. They write and save the settings file; the
// running core module keeps the values it read at its start.
//
// Handlers of the command table: each sets status "OK" on success and raises
// the failure text otherwise.
#pragma once

#include "foundation/requests/NameValueList.h"
#include "gateway/base/CommandContext.h"

namespace qgx::gateway {

void ProcessCmd_SetqbQGX(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_GetqbQGX(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_SetOBTmask(const CommandContext& ctx, NameValueList& params, NameValueList& reply);
void ProcessCmd_SetUploadOBT(const CommandContext& ctx, NameValueList& params, NameValueList& reply);

}  // namespace qgx::gateway
