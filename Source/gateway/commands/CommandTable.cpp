/*
 * Maps a request's cmd to its handler by a linear search of one static table, and runs the
 * handler, turning any std::exception it raises into an ERROR reply. RunCommand takes the entry
 * that FindCommand returns; a null from FindCommand leaves nothing to run.
 */
#include "gateway/commands/CommandTable.h"

#include <algorithm>
#include <exception>
#include <string>

#include "gateway/commands/AddressCommands.h"
#include "gateway/commands/CustomerServerCommands.h"
#include "gateway/commands/DispatchCommands.h"
#include "gateway/commands/InfoCommands.h"
#include "gateway/commands/SettingsCommands.h"
#include "gateway/commands/TransferWaybill.h"
#include "gateway/numbers/WaybillID.h"
#include "gateway/print/DirectPrint.h"
#include "platform/Text.h"

namespace qgx::gateway {

std::span<const CommandEntry> CommandTable() {
  // Built once, on the first call; the order is the search order, so of two equal names only the
  // first could ever be found.
  static const CommandEntry table[] = {
      {"query_qgx_info", ProcessCmd_QueryQgxInfo},
      {"query_kemu5", ProcessCmd_QueryKemu5},
      {"query_kemu5_utf8", ProcessCmd_QueryKemu5UTF8},
      {"query_kemu7", ProcessCmd_QueryKemu7},
      {"query_kemu7_utf8", ProcessCmd_QueryKemu7UTF8},
      {"query_kemu7_dash", ProcessCmd_QueryKemu7Dash},
      {"query_kemu7_dash_utf8", ProcessCmd_QueryKemu7DashUTF8},
      {"query_kemu5_quoba", ProcessCmd_QueryKemu5Quoba},
      {"query_kemu5_quoba_utf8", ProcessCmd_QueryKemu5QuobaUTF8},
      {"query_base", ProcessCmd_QueryBase},
      {"query_customers", ProcessCmd_QueryCustomers},
      {"query_waybill_id_range", ProcessCmd_QueryWaybillIDRange},
      {"query_waybill_id_remain", ProcessCmd_QueryWaybillIDRemain},
      {"transfer_waybill", ProcessCmd_TransferWaybill},
      {"test_delivery_timezone", ProcessCmd_TestDeliveryTimezone},
      {"query_vorn_version", ProcessCmd_QueryVornVersion},
      {"query_board", ProcessCmd_QueryBoard},
      {"query_address_version", ProcessCmd_QueryAddressVersion},
      {"query_address_version_server", ProcessCmd_QueryAddressVersionServer},
      {"query_base_distance", ProcessCmd_QueryBaseDistance},
      {"query_distance", ProcessCmd_QueryDistance},
      {"set_qbqgx", ProcessCmd_SetqbQGX},
      {"get_qbqgx", ProcessCmd_GetqbQGX},
      {"set_obtmask", ProcessCmd_SetOBTmask},
      {"query_customers_server", ProcessCmd_QueryCustomers_Server},
      {"clearblack", ProcessCmd_DispatchFlag_Clear},
      {"dispatchinfo", ProcessCmd_DispatchInfo},
      {"specialzip", ProcessCmd_SpecialZip},
      {"terminate_trackingnumber", ProcessCmd_TerminateTrackingNumber},
      {"vorn_connections", ProcessCmd_VornConnections},
      {"tempcodeinfo", ProcessCmd_TempCodeInfo},
      {"sizecodeinfo", ProcessCmd_SizeCodeInfo},
      {"dstcodeinfo", ProcessCmd_DstCodeInfo},
      {"tzonecodeinfo", ProcessCmd_TZoneCodeInfo},
      {"internetonline", ProcessCmd_InternetOnline},
      {"obtonline", ProcessCmd_OBTOnline},
      {"set_uploadobt", ProcessCmd_SetUploadOBT},
      {"directprint", ProcessCmd_DirectPrint},
      {"subbase", ProcessCmd_SubBase},
      {"qgxp", QGXP},
  };
  return table;
}

const CommandEntry* FindCommand(const NameValueList& params) {
  // Example: cmd " Query_Kemu5 " becomes "query_kemu5"; a missing or empty cmd matches no entry.
  const std::string cmd = platform::LowerCase(platform::Trim(params.Values("cmd")));
  const auto table = CommandTable();
  const auto entry = std::find_if(table.begin(), table.end(), [&](const CommandEntry& e) { return cmd == e.name; });
  // The pointer refers into the static table, so it stays valid for the life of the program.
  return entry == table.end() ? nullptr : &*entry;
}

void RunCommand(const CommandEntry& entry, const CommandContext& ctx, NameValueList& params, NameValueList& reply) {
  try {
    // Only std::exception is caught here; anything else leaves this function.
    entry.handler(ctx, params, reply);
  } catch (const std::exception& e) {
    reply.SetValue("status", "ERROR");
    // Setting message empty removes any earlier message line, as the empty sets elsewhere in the
    // commands do, so the Add below puts the message at the end of the reply.
    reply.SetValue("message", "");  // the message goes last
    const std::string message = e.what();
    // An error with an empty text leaves no message line at all, and lines the handler added
    // before raising stay in the reply.
    if (!message.empty()) reply.Add("message=" + message);
  }
}

}  // namespace qgx::gateway
