// The settings commands of the command path /qgx: set_qbqgx, get_qbqgx,
// set_obtmask and set_uploadobt. They write and save the settings file; the
// running core module keeps the values it read at its start.
//
// Handlers of the command table: each sets status "OK" on success and raises
// the failure text otherwise.
#pragma once

#include "foundation/NameValueList.h"

namespace qgx::gateway {

class TdmQGX_SERVICE_Core;

void ProcessCmd_SetqbQGX(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_GetqbQGX(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_SetOBTmask(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);
void ProcessCmd_SetUploadOBT(TdmQGX_SERVICE_Core& core, NameValueList& params, NameValueList& reply);

}  // namespace qgx::gateway
