#include "gateway/commands/DispatchCommands.h"

#include <exception>
#include <string>

#include "foundation/base/Exception.h"
#include "foundation/log/LogFunc.h"
#include "gateway/base/CommandContext.h"
#include "gateway/base/CustomerLogin.h"
#include "gateway/base/JobRequests.h"
#include "gateway/base/LogScope.h"
#include "gateway/base/UserMessages.h"
#include "maindb/Customers.h"
#include "platform/Text.h"

namespace qgx::gateway {
namespace {

constexpr char kClearFailed[] = "更新取消不配號失敗。";

// The request's customer_id, trimmed and upper-cased, written back.
std::string RequestCustomer(NameValueList& params) {
  const std::string customerId = platform::UpperCase(platform::Trim(params.Values("customer_id")));
  params.SetValue("customer_id", customerId);
  return customerId;
}

}  // namespace

void ProcessCmd_TerminateTrackingNumber(const CommandContext& ctx, NameValueList&, NameValueList& reply) {
  if (!ctx.Jobs()) throw qgx::Exception("The job thread is not running.");
  // Numbers that stayed free are still the customer's: the caller must know.
  const std::string failure = ctx.Jobs()->RequestTrackingNumberRetrieve_qbqgx("Y");
  if (!failure.empty()) throw qgx::Exception(failure);
  reply.SetValue("status", "OK");
}

void ProcessCmd_DispatchInfo(const CommandContext& ctx, NameValueList& params, NameValueList& reply) {
  const LogScope scope("ProcessCmd_DispatchInfo()");
  if (ctx.QgxDbDamaged()) throw qgx::Exception(kQgxDbDamaged);
  const std::string customerId = RequestCustomer(params);
  const std::string code = platform::UpperCase(platform::Trim(params.Values("code")));
  FindCustomerLogin(ctx, customerId);  // raises for a customer the gateway does not know

  std::string value;
  const bool read = ctx.GetSystemConfigTag(customerId, code, "D_Flag", value);
  reply.SetValue("status", read ? "OK" : "ERROR");
  reply.Add("dispatchflag=" + value);  // also when empty
}

void ProcessCmd_DispatchFlag_Clear(const CommandContext& ctx, NameValueList& params, NameValueList& reply) {
  const LogScope scope("ProcessCmd_DispatchFlag_Clear()");
  if (ctx.QgxDbDamaged()) throw qgx::Exception(kQgxDbDamaged);
  const std::string customerId = RequestCustomer(params);

  try {
    ctx.WithMainDb([&](platform::sqlite::Database& db) { maindb::ClearDispatchFlag(db, customerId); });
  } catch (const std::exception& e) {
    // The mark stays, so the client must not be told that it is gone.
    LogException(e, std::string(kClearFailed) + maindb::kClearDispatchFlagSql);
    throw qgx::Exception(kClearFailed);
  }
  LogRec("clear dispatch_flag => " + customerId);
  reply.SetValue("status", "OK");
}

}  // namespace qgx::gateway
