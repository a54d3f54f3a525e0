/*
 * Lists the forty command names of the command path with their handler functions, as one static
 * array exposed through a span. Three names carry a handler here: the two waybill-number queries
 * and transfer_waybill. Every other entry holds nullptr.
 */
#include "gateway/CommandTable.h"

#include "gateway/TransferWaybill.h"
#include "gateway/WaybillID.h"

namespace qgx::gateway {

std::span<const CommandEntry> CommandTable() {
  // A function-local static, so the array is built once and outlives every call, and the returned
  // span stays valid for the program's life.
  static const CommandEntry table[] = {
      {"query_qgx_info", nullptr},
      {"query_kemu5", nullptr},
      {"query_kemu5_utf8", nullptr},
      {"query_kemu7", nullptr},
      {"query_kemu7_utf8", nullptr},
      {"query_kemu7_dash", nullptr},
      {"query_kemu7_dash_utf8", nullptr},
      {"query_kemu5_quoba", nullptr},
      {"query_kemu5_quoba_utf8", nullptr},
      {"query_base", nullptr},
      {"query_customers", nullptr},
      {"query_waybill_id_range", ProcessCmd_QueryWaybillIDRange},
      {"query_waybill_id_remain", ProcessCmd_QueryWaybillIDRemain},
      {"transfer_waybill", ProcessCmd_TransferWaybill},
      {"test_delivery_timezone", nullptr},
      {"query_vorn_version", nullptr},
      {"query_board", nullptr},
      {"query_address_version", nullptr},
      {"query_address_version_server", nullptr},
      {"query_base_distance", nullptr},
      {"query_distance", nullptr},
      {"set_qbqgx", nullptr},
      {"get_qbqgx", nullptr},
      {"set_obtmask", nullptr},
      {"query_customers_server", nullptr},
      {"clearblack", nullptr},
      {"dispatchinfo", nullptr},
      {"specialzip", nullptr},
      {"terminate_trackingnumber", nullptr},
      {"vorn_connections", nullptr},
      {"tempcodeinfo", nullptr},
      {"sizecodeinfo", nullptr},
      {"dstcodeinfo", nullptr},
      {"tzonecodeinfo", nullptr},
      {"internetonline", nullptr},
      {"obtonline", nullptr},
      {"set_uploadobt", nullptr},
      {"directprint", nullptr},
      {"subbase", nullptr},
      {"qgxp", nullptr},
  };
  return table;
}

}  // namespace qgx::gateway
