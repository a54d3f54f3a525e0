// The information commands: the gateway's state, the local customer list,
// the companion product's version, the code tables, the two online flags and
// the start of autostart.bat.
#include <exception>

#include "foundation/base/Exception.h"
#include "foundation/base/FileExt.h"
#include "foundation/log/LogFunc.h"
#include "foundation/programs/FileResInfo.h"
#include "foundation/programs/ProcUtils.h"
#include "gateway/base/CommandContext.h"
#include "gateway/base/JobRequests.h"
#include "gateway/base/Kemu5Qel_DLL.h"
#include "gateway/base/LogScope.h"
#include "gateway/base/SqlFailText.h"
#include "gateway/base/UserMessages.h"
#include "gateway/commands/InfoCommands.h"
#include "maindb/Customers.h"
#include "maindb/SystemConfig.h"
#include "platform/Event.h"

namespace qgx::gateway {
namespace {

using namespace std::chrono_literals;

// How long query_customers waits for the customer check, and how often it looks.
constexpr std::chrono::milliseconds kCustomerCheckWindow = 30000ms;
constexpr std::chrono::milliseconds kCustomerCheckPoll = 1000ms;

const char* Flag(bool on) { return on ? "1" : "0"; }

// The data of one system_config row under FQgxSqlite_Lock; a database
// failure is logged and gives "".
std::string SystemConfigData(const CommandContext& ctx, const char* code) {
  std::string data;
  try {
    ctx.WithMainDb([&](platform::sqlite::Database& db) {
      data = maindb::CodeTableData(db, code);
      LogRec("data => " + data);
    });
  } catch (const std::exception& e) {
    LogException(e, SqlFailText(maindb::kCodeTableDataSql));
  }
  return data;
}

void CodeTable(const CommandContext& ctx, NameValueList& reply, const char* code) {
  const std::string data = SystemConfigData(ctx, code);
  reply.SetValue("status", "OK");
  reply.SetValue(code, data);
}

}  // namespace

bool WaitForJobReset(platform::TEvent& job, std::chrono::milliseconds window, std::chrono::milliseconds poll,
                     platform::Clock& clock, platform::TEvent* stop) {
  job.SetEvent();
  const std::uint32_t start = clock.TickCount();
  for (;;) {
    if (!job.IsSet()) return true;
    // Unsigned difference: correct across the tick count's wrap.
    const std::chrono::milliseconds passed{static_cast<std::uint32_t>(clock.TickCount() - start)};
    if (passed >= window) return false;
    if (clock.SleepFor(std::min(poll, window - passed), stop)) return !job.IsSet();
  }
}

void ProcessCmd_QueryQgxInfo(const CommandContext& ctx, NameValueList&, NameValueList& reply) {
  reply.SetValue("status", "OK");
  reply.SetValue("qgx_version", GetFileVersionText());
  std::string dbVersion;
  ctx.WithBinding([&](TBindingState& state) {
    if (state.Kemu5Qel_DLL) dbVersion = state.Kemu5Qel_DLL->DBVersion();
  });
  reply.SetValue("address_db_version", dbVersion);
  reply.SetValue("sandbox_mode", Flag(ctx.Settings().FIsSandBoxMode));
  reply.SetValue("internet_online", Flag(ctx.Settings().FInternetOnline));
  reply.SetValue("obt_online", Flag(ctx.OBTActive()));
}

void ProcessCmd_QueryCustomers(const CommandContext& ctx, NameValueList&, NameValueList& reply) {
  if (ctx.QgxDbDamaged()) throw qgx::Exception(kQgxDbDamaged);
  // Online, the customer check runs first; the answer is whatever the
  // database holds once it has ended, or when the window has passed.
  if (ctx.Settings().FInternetOnline && ctx.Jobs())
    WaitForJobReset(ctx.Jobs()->Events().Event_CheckCustomerInfo, kCustomerCheckWindow, kCustomerCheckPoll, ctx.clock(),
                    &ctx.Jobs()->StopEvent());
  ctx.WithMainDb([&](platform::sqlite::Database& db) {
    // The third field is "1" for every customer: whether a range is open is
    // not part of this list (the desktop client reads only the ids).
    int i = 0;
    maindb::VisitCustomersById(db, [&](const std::string& id, const std::string& name, std::int64_t zqv) {
      reply.SetValue("customer_" + std::to_string(i++), id + "," + name + ",1," + (zqv == 1 ? "1" : "0"));
    });
  });
  reply.SetValue("status", "OK");
}

void ProcessCmd_QueryVornVersion(const CommandContext& ctx, NameValueList&, NameValueList& reply) {
  reply.SetValue("status", "OK");
  ctx.WithVornVersions([&](const TVornVersions& v) {
    reply.SetValue("major_version", v.FVornMajorVersion);
    reply.SetValue("minor_version", v.FVornMinorVersion);
    reply.SetValue("tiny_version", v.FVornTinyVersion);
    reply.SetValue("url", v.FVornUrl);
    reply.SetValue("lastest_version_url", v.FVornLastestVersionUrl);
  });
}

void ProcessCmd_TempCodeInfo(const CommandContext& ctx, NameValueList&, NameValueList& reply) {
  CodeTable(ctx, reply, "TempCodeInfo");
}
void ProcessCmd_SizeCodeInfo(const CommandContext& ctx, NameValueList&, NameValueList& reply) {
  CodeTable(ctx, reply, "SizeCodeInfo");
}
void ProcessCmd_DstCodeInfo(const CommandContext& ctx, NameValueList&, NameValueList& reply) {
  CodeTable(ctx, reply, "DstCodeInfo");
}
void ProcessCmd_TZoneCodeInfo(const CommandContext& ctx, NameValueList&, NameValueList& reply) {
  CodeTable(ctx, reply, "TZoneCodeInfo");
}

// The two flags run in opposite directions: internetonline answers "0" for
// an active internet connection.
void ProcessCmd_InternetOnline(const CommandContext& ctx, NameValueList&, NameValueList& reply) {
  reply.SetValue("status", "OK");
  reply.SetValue("online", ctx.Settings().FInternetOnline ? "0" : "1");
}
void ProcessCmd_OBTOnline(const CommandContext& ctx, NameValueList&, NameValueList& reply) {
  reply.SetValue("status", "OK");
  reply.SetValue("online", ctx.OBTActive() ? "1" : "0");
}

// Like opening a file through the shell, whose result nobody looks at: the
// reply is OK whether autostart.bat could be started or not, and a failure
// (missing, not a program) is only logged.
void QGXP(const CommandContext&, NameValueList&, NameValueList& reply) {
  try {
    const LogScope scope("TdmQGX_SERVICE_Core.QGXP() Begin.", "SubJobsThread.QGXP() End.");
    const std::string path = GetAppDir() + "autostart.bat";
    LogRec("TdmQGX_SERVICE_Core.QGXP() filename ==>" + path);
    reply.SetValue("status", "OK");
    // Started on its own as a program of the program folder, not waited for.
    RunApp("\"" + path + "\"", true, 0);
  } catch (const std::exception& e) {
    LogException(e, "SubJobsThread.QGXP() Failed.");
  }
}

}  // namespace qgx::gateway
