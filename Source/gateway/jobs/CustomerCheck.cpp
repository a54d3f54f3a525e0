// The customer check: every contract customer with an authorisation code is
// verified against the back end, its dispatch rules are stored for the
// top-up, the allocation and the recall, and the link customer is chosen.
// Once a day it also reports this gateway's version and remaining numbers.
//
// Every step catches and logs its own failures (per statement, per request,
// per customer), so that one customer's trouble never stops the next one's
// check. Each statement holds the main-database lock for its own duration; no
// lock is held during a back-end request. A stop is tested before every
// request: it ends the check, and the customer whose check it cut short
// keeps the verification flag it had, since its answers are only half known.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/backend/BackEndQueries.h"
#include "foundation/backend/WebService.h"
#include "foundation/log/LogFunc.h"
#include "foundation/programs/FileResInfo.h"
#include "gateway/base/CoreSettings.h"
#include "gateway/base/Kemu5Qel_DLL.h"
#include "gateway/base/LogScope.h"
#include "gateway/base/SqlFailText.h"
#include "gateway/jobs/JobThreadContext.h"
#include "gateway/jobs/Jobs.h"
#include "gateway/numbers/WaybillID.h"
#include "maindb/Customers.h"
#include "maindb/Schema.h"
#include "maindb/SystemConfig.h"
#include "platform/Text.h"

namespace qgx::gateway {
namespace {

using platform::sqlite::Database;
using platform::sqlite::Transaction;

constexpr char kStatusOk[] = "\"STATUS\":\"OK\"";

// One customer to check, in the order of its row id.
using CheckedCustomer = maindb::CustomerToCheck;

// One column of table customer that the check makes sure of, with its log texts.
struct ColumnCheck {
  const char* column;
  const char* checkName;  // "Check_dispatchType"
  const char* countPrefix;
  const char* have;
  const char* notHave;
  const char* createName;  // "Create_dispatchType"
  const char* added;
};

constexpr ColumnCheck kColumns[] = {
    {"dispatchinfo", "Check_dispatchType", "Check_dispatchinfo count => ", "Check_dispatchinfo have dispatchinfo",
     "Check_dispatchinfo not have dispatchinfo", "Create_dispatchType",
     "Create_dispatchinfo Added dispatchinfo column"},
    {"dispatchflag", "Check_dispatchflag", "Check_dispatch_flag count => ", "Check_dispatchflag have dispatch_flag",
     "Check_dispatchflag not have dispatch_flag", "Create_dispatchflag",
     "Create_dispatchflag Added dispatchflag column"},
};

// True when the creation text of table customer names the column.
bool HasColumn(const CommandContext& core, const ColumnCheck& c) {
  const std::string name = c.checkName;
  const LogScope scope(name + "() Begin.", name + "()  End.", LogScope::EndOn::Return);
  bool found = false;
  try {
    const std::int64_t count =
        core.WithMainDb([&](Database& db) { return maindb::CountCustomerTablesNaming(db, c.column); });
    LogRec(c.countPrefix + std::to_string(count));
    found = count > 0;
    LogRec(found ? c.have : c.notHave);
  } catch (const std::exception& e) {
    LogException(e, name + "() Failed.");
    found = false;
  }
  return found;
}

void AddColumn(const CommandContext& core, const ColumnCheck& c) {
  const std::string name = c.createName;
  const LogScope scope(name + "() Begin.", name + "()  End.", LogScope::EndOn::Return);
  try {
    core.WithMainDb([&](Database& db) { maindb::AddCustomerTextColumn(db, c.column); });
    LogRec(c.added);
  } catch (const std::exception& e) {
    LogException(e, name + "() Failed.");
  }
}

bool Check_dispatchType(const CommandContext& core) { return HasColumn(core, kColumns[0]); }
void Create_dispatchType(const CommandContext& core) { AddColumn(core, kColumns[0]); }
bool Check_dispatchflag(const CommandContext& core) { return HasColumn(core, kColumns[1]); }
void Create_dispatchflag(const CommandContext& core) { AddColumn(core, kColumns[1]); }

std::vector<CheckedCustomer> CustomersToCheck(const CommandContext& core) {
  std::vector<CheckedCustomer> customers;
  try {
    core.WithMainDb([&](Database& db) {
      maindb::VisitCustomersToCheck(db, [&](const CheckedCustomer& c) { customers.push_back(c); });
    });
  } catch (const std::exception& e) {
    LogException(e, SqlFailText(maindb::kCustomersToCheckSql));  // the rows read so far are checked
  }
  return customers;
}

// Runs one statement under FQgxSqlite_Lock; a failure is logged with the
// statement's text and raised again.
template <class Fn>
void RunStatement(const CommandContext& core, const char* sql, Fn&& statement) {
  try {
    core.WithMainDb(std::forward<Fn>(statement));
  } catch (const std::exception& e) {
    LogException(e, SqlFailText(sql));
    throw;
  }
}

// Replaces the rule row code with the reply, in one transaction, so that a
// failed insert never leaves the customer without its old rules.
void StoreRuleRow(const CommandContext& core, const std::string& code, const std::string& reply,
                  const std::string& clearText, const std::string& addText) {
  try {
    core.WithMainDb([&](Database& db) {
      Transaction tx(db);
      maindb::DeleteSystemConfig(db, code);
      LogRec(clearText + code);
      maindb::InsertSystemConfig(db, code, reply);
      LogRec(addText + code);
      tx.Commit();
    });
  } catch (const std::exception& e) {
    LogException(e, SqlFailText(std::string(maindb::kDeleteSystemConfigSql) + "; " + maindb::kInsertSystemConfigSql));
    throw;
  }
}

// "major", "minor", "tiny" of the running program's file version; 0s when
// it cannot be read.
std::vector<std::uint32_t> ProgramVersionParts() {
  std::vector<std::uint32_t> parts{0, 0, 0};
  try {
    const std::string text = GetFileVersionText();
    std::size_t from = 0;
    for (std::size_t i = 0; i < parts.size() && from <= text.size(); ++i) {
      const std::size_t dot = text.find('.', from);
      const std::string piece = text.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
      parts[i] = static_cast<std::uint32_t>(std::stoul(piece));
      if (dot == std::string::npos) break;
      from = dot + 1;
    }
  } catch (...) {
    // Not reported: the report then carries what was read, 0s for the rest.
  }
  return parts;
}

// The steps of the check: the rules of one customer (true when the
// dispatch types were stored), of one type, the limits of one type, and the
// daily version report.

// One rule row of a type from the back end, stored under code when it
// answers "OK"; a failure is logged as what + " Failed.".
using RuleQuery = void (*)(const std::string& Host, const std::string& Login, const std::string& AuthCode,
                           const std::string& Type, std::string& Reply);
struct RuleRow {
  RuleQuery query;
  const char* codeInfix;  // code = customer id + infix + type
  const char* clearText;
  const char* addText;
  const char* what;
};
constexpr RuleRow kDispatchInfo{QueryDispatchInfo3G, "", "clear dispatchinfo ", "add dispatchinfo ",
                                "SubJobsThread.CustomerCheck() getDispatchInfo()"};
constexpr RuleRow kDispatchTaken{QueryDispatchLimit3G, "T", "clear dispatchtaken ", "add dispatchtaken ",
                                 "SubJobsThread.CustomerCheck() getDispatchTaken()"};

bool StoreRuleOf(const JobContext& ctx, const CommandContext& core, const RuleRow& row, const std::string& CustomerID,
                 const std::string& AuthCode, const std::string& Type) {
  try {
    std::string reply;
    row.query(ctx.WebServiceHost(), CustomerID, AuthCode, Type, reply);
    if (reply.find(kStatusOk) == std::string::npos) return false;
    LogRec("Ret: " + reply);
    StoreRuleRow(core, CustomerID + row.codeInfix + Type, reply, row.clearText, row.addText);
    return true;
  } catch (const std::exception& e) {
    LogException(e, std::string(row.what) + " Failed.");
    return false;
  }
}

bool getDispatchType(const JobContext& ctx, const CommandContext& core, const std::string& CustomerID,
                     const std::string& AuthCode) {
  try {
    std::string reply;
    QueryDispatchType3G(ctx.WebServiceHost(), CustomerID, AuthCode, reply);
    if (reply.find(kStatusOk) == std::string::npos) return false;
    LogRec("Ret: " + reply);
    RunStatement(core, maindb::kStoreDispatchInfoSql,
                 [&](Database& db) { maindb::StoreDispatchInfo(db, CustomerID, reply); });
    LogRec("update dispatchtype data");
    for (const std::string& type : ParseDispatchTypes(reply)) {
      if (ctx.Terminated()) return false;
      StoreRuleOf(ctx, core, kDispatchInfo, CustomerID, AuthCode, type);
      if (ctx.Terminated()) return false;
      StoreRuleOf(ctx, core, kDispatchTaken, CustomerID, AuthCode, type);
    }
    return true;
  } catch (const std::exception& e) {
    LogException(e, "SubJobsThread.CustomerCheck() getDispatchType() Failed.");
    return false;
  }
}

void SendVersionReport(const JobContext& ctx, const CommandContext& core, const std::string& CustomerID,
                       const std::string& AuthCode) {
  try {
    const std::vector<std::uint32_t> version = ProgramVersionParts();
    const std::string dbVersion = core.WithBinding(
        [](TBindingState& state) { return state.Kemu5Qel_DLL ? state.Kemu5Qel_DLL->DBVersion() : std::string(); });
    const std::string product = ctx.qbQGX_Flag() ? "qbqgx" : "qgx";
    std::vector<std::string> fields{
        "browser=" + product,
        "product_name=" + product,
        "major_version=" + std::to_string(version[0]),
        "minor_version=" + std::to_string(version[1]),
        "tiny_version=" + std::to_string(version[2]),
        "dbversion=" + dbVersion,
    };
    for (const char* type : {"a", "b", "c", "e", "g"}) {
      const std::string upper = platform::UpperCase(type);
      fields.push_back("remanent_type_" + std::string(type) +
                       "_tracking_nos=" + std::to_string(GetWaybillRemain(core, CustomerID, upper)));
    }
    std::string reply;  // not looked at
    WebServicePost(ctx.WebServiceHost(), "/customer_connections", CustomerID, AuthCode, fields, false, reply);
  } catch (const std::exception& e) {
    LogException(e, "SubJobsThread.CustomerCheck() Upload Version Info Failed.");
  }
}

}  // namespace

void jobs::CheckCustomerInfo(JobThreadContext& ctx) { ctx.CustomerCheck(false); }

void jobs::CustomerCheck(JobThreadContext& ctx, bool Upload) {
  const JobCoreContext* found = nullptr;
  try {
    found = &ctx.Core();
  } catch (const std::exception& e) {
    LogException(e, "SubJobsThread.CustomerCheck() Failed.");
    return;
  }
  const JobCoreContext& core = *found;
  const bool qbQGX_Flag = ctx.qbQGX_Flag();

  if (!Check_dispatchType(core)) Create_dispatchType(core);
  if (!Check_dispatchflag(core)) Create_dispatchflag(core);

  std::string testCustomerId, testAuthCode;
  if (qbQGX_Flag) {
    try {
      testCustomerId = core.Config().Text("Admin", "TestCustomerID");
      testAuthCode = core.Config().Text("Admin", "TestAuthCode");
    } catch (const std::exception& e) {
      LogException(e, "SubJobsThread.CustomerCheck() Failed.");
    }
  }

  std::string chosenId, chosenAuth;
  for (const CheckedCustomer& customer : CustomersToCheck(core)) {
    if (ctx.Terminated()) break;
    bool answered = false;
    bool zqv = false;
    try {
      zqv = CheckIsZQVCustomer(ctx.WebServiceHost(), customer.customerId, customer.authCode);
      answered = true;
    } catch (const std::exception& e) {
      LogException(e, "SubJobsThread.CustomerCheck() CheckIsZQVCustomer() Failed.");
    }

    if (answered && chosenId.empty()) {
      chosenId = customer.customerId;
      chosenAuth = customer.authCode;
    } else if (qbQGX_Flag && !answered && !testCustomerId.empty() && !testAuthCode.empty()) {
      // In qbQGX mode the test customer stands in for a login the back end
      // did not answer, replacing an earlier choice.
      chosenId = testCustomerId;
      chosenAuth = testAuthCode;
    }

    if (ctx.Terminated()) break;
    const bool rulesStored = getDispatchType(ctx, core, customer.customerId, customer.authCode);
    if (ctx.Terminated()) break;

    try {
      if (rulesStored)
        RunStatement(core, maindb::kMarkVerifiedByRowSql,
                     [&](Database& db) { maindb::MarkVerifiedByRow(db, customer.rowId, zqv ? 1 : 0); });
      else
        RunStatement(core, maindb::kMarkUnverifiedByRowSql,
                     [&](Database& db) { maindb::MarkUnverifiedByRow(db, customer.rowId); });
    } catch (const std::exception&) {
      // Logged with its statement; the next customer is still checked.
    }

    if (rulesStored && Upload) SendVersionReport(ctx, core, customer.customerId, customer.authCode);
  }

  if (!chosenId.empty() && !chosenAuth.empty()) {
    ctx.LinkCustomerID() = chosenId;
    ctx.LinkAuthCode() = chosenAuth;
  }
}

}  // namespace qgx::gateway
