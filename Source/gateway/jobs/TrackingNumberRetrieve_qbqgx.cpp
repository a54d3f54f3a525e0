// The recall of the companion product's numbers (qbQGX mode): the free
// numbers of table tracking_nos in Data/development.sqlite3 go back in
// batches of Single while more than Safe + Single are free and they are
// R_Day days old, and all of them after T_Day days. terminate_trackingnumber
// runs it at once with rules that return every free number.
//
// Each step holds FRangeExchange_Lock from its reading to its marking, the
// exchange with the back end included, so a run on a command thread and
// the job's own run never send the same numbers; the companion database
// itself is held only to read and to mark. A number is marked returned by
// its row and only while still free, once the back end has confirmed its
// batch and wherever it may have taken it: after any "ok", a time-out or
// another failure that leaves it open (NumbersSurelyNotTaken); numbers
// lost are cheap, a number used twice names two parcels. The numbers go
// back under the login of the customer they belong to (the first of the
// customer table).
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/log/LogFunc.h"
#include "foundation/requests/NameValueList.h"
#include "gateway/base/LogScope.h"
#include "gateway/base/UserMessages.h"
#include "gateway/jobs/CompanionDb.h"
#include "gateway/jobs/JobThreadContext.h"
#include "gateway/jobs/Jobs.h"
#include "gateway/jobs/RecallRules.h"
#include "gateway/numbers/RecallSenders.h"
#include "gateway/numbers/WaybillNumbers.h"
#include "maindb/Customers.h"
#include "platform/Event.h"
#include "platform/ScopeExit.h"

namespace qgx::gateway {
namespace {

using platform::sqlite::Database;
using platform::sqlite::Statement;
using platform::sqlite::Transaction;

const std::string kStep = "SubJobsThread.TrackingNumber_Retrieve_qbqgx.";

constexpr char kMarkReturned[] =
    "update tracking_nos set used = 't', updated_at = '1900/01/01' where rowid = ? and used = 'f'";

// The rules of terminate_trackingnumber: every free number, in batches of 500.
constexpr RecallRules kReturnEverything{500, 0, 0, 0};

struct FreeNumber {
  std::int64_t row;
  std::string no;
};

// The free numbers of the type created on or before date, oldest first;
// at most limit of them when limit is given.
std::vector<FreeNumber> ReadFree(Database& db, const std::string& type, const std::string& date,
                                 std::optional<std::int64_t> limit) {
  Statement st = db.Prepare(
      "select rowid, no from tracking_nos where used = 'f' and created_at <= ? and style = ? "
      "order by created_at, rowid limit ?");
  st.Bind(1, date).Bind(2, type).Bind(3, limit.value_or(-1));
  std::vector<FreeNumber> numbers;
  while (st.Step()) numbers.push_back({st.ColumnInt64(0), st.ColumnText(1)});
  return numbers;
}

class NumberRecall {
 public:
  NumberRecall(const JobCoreContext& core, platform::Clock& clock, std::function<bool()> stopRequested)
      : core_(core), clock_(clock), stopRequested_(std::move(stopRequested)) {}

  // The first customer of the customer table; empty when there is none.
  std::string getcCustomerData() {
    try {
      return core_.WithMainDb([](Database& db) { return maindb::FirstCustomerId(db); });
    } catch (const std::exception& e) {
      Failed(e, kStep + "getcCustomerData Failed.");
      return {};
    }
  }

  void RecallType(const std::string& customerId, const std::string& T, const RecallRules& rules) {
    bool more = false;
    do {
      if (stopRequested_()) return;
      more = Retrieve(customerId, T, rules.Safe, rules.Single, rules.R_Day);
      if (stopRequested_()) return;
      Terminate(customerId, T, rules.T_Day);
    } while (more);
  }

  // The free numbers of every type, one (type, count) per type in the order
  // of the type; empty without the file or on a failure (logged).
  std::vector<std::pair<std::string, std::int64_t>> FreeByType() {
    std::vector<std::pair<std::string, std::int64_t>> free;
    try {
      WithCompanionDb(core_, [&](Database& db) {
        Statement st = db.Prepare(
            "select ifnull(style, ''), count(*) from tracking_nos where used = 'f' group by style order by style");
        while (st.Step()) free.emplace_back(st.ColumnText(0), st.ColumnInt64(1));
      });
    } catch (const std::exception& e) {
      Failed(e, kStep + "FreeByType Failed.");
    }
    return free;
  }

  // The free numbers of the type; 0 without the file or on a failure.
  std::int64_t Check_Remain(const std::string& T) {
    const LogScope scope(kStep + "Check_Remain(" + T + ")", LogScope::EndOn::Return);
    std::int64_t count = 0;
    try {
      WithCompanionDb(core_, [&](Database& db) {
        Statement st = db.Prepare("select count(*) from tracking_nos where used = 'f' and style = ?");
        st.Bind(1, T);
        if (st.Step()) count = st.ColumnInt64(0);
        LogRec("Tracking_number Remain=>" + T + "=" + std::to_string(count));
      });
    } catch (const std::exception& e) {
      Failed(e, kStep + "Check_Remain(" + T + ") Failed.");
      count = 0;
    }
    return count;
  }

  // The message of the first step that failed; empty when none did.
  const std::string& FirstFailure() const { return firstFailure_; }

 private:
  // One batch by the age rule; true when a whole batch went back, so that
  // another may follow.
  bool Retrieve(const std::string& customerId, const std::string& T, std::int32_t Safe, std::int32_t Single,
                std::int32_t R_Day) {
    const LogScope scope(kStep + "Retrieve(" + T + ")", LogScope::EndOn::Return);
    bool more = false;
    try {
      const TWaybillNumbers::ExchangeLock exchange(core_.Numbers(), customerId);
      const std::int64_t current = Check_Remain(T);
      if (current - Safe < Single) {
        LogRec(kStep + "Retrieve Current=" + std::to_string(current) + " Safe=" + std::to_string(Safe) +
               " Section=" + std::to_string(Single) + "  Exit.");
      } else {
        std::vector<FreeNumber> batch;
        if (Single > 0)
          WithCompanionDb(core_,
                          [&](Database& db) { batch = ReadFree(db, T, LocalDateBefore(clock_, R_Day), Single); });
        const std::int64_t left = Single - static_cast<std::int64_t>(batch.size());
        bool sent = true;
        if (!batch.empty()) {
          sent = SendOrMarkAfterFailure(customerId, batch);
          if (!sent) LogRec(kStep + "Retrieve Server connect error ");
          // Only a confirmed batch lets another follow.
          sent = Mark(batch) && sent;
        }
        if (sent && Single > 0 && left == 0) {
          more = true;
        } else if (sent) {
          LogRec(kStep + "Retrieve Current=" + std::to_string(current) + " Safe=" + std::to_string(Safe) +
                 " Section=" + std::to_string(left) + "  Exit , not retrieve.");
        }
      }
    } catch (const std::exception& e) {
      Failed(e, kStep + "Retrieve(" + T + ") Failed.");
      more = false;
    }
    return more;
  }

  // Every free number past the deadline, in one request. With T_Day 0 that
  // is every free number of the type.
  void Terminate(const std::string& customerId, const std::string& T, std::int32_t T_Day) {
    const LogScope scope(kStep + "Terminate(" + T + ")", LogScope::EndOn::Return);
    try {
      const TWaybillNumbers::ExchangeLock exchange(core_.Numbers(), customerId);
      std::vector<FreeNumber> due;
      // Up to and including the day after the deadline date.
      WithCompanionDb(core_, [&](Database& db) {
        due = ReadFree(db, T, LocalDateBefore(clock_, static_cast<std::int64_t>(T_Day) - 1), std::nullopt);
      });
      if (!due.empty()) {
        if (!SendOrMarkAfterFailure(customerId, due)) LogRec(kStep + "Terminate Server connect error ");
        Mark(due);
      }
    } catch (const std::exception& e) {
      Failed(e, kStep + "Terminate(" + T + ") Failed.");
    }
  }

  // Sends the numbers; true once the back end has confirmed them all, false
  // on an "ok" without a count. Failures of the exchange pass on.
  bool Send(const std::string& customerId, const std::vector<FreeNumber>& numbers) {
    std::string commaText;
    for (const FreeNumber& n : numbers) {
      if (!commaText.empty()) commaText += ',';
      commaText += n.no;
    }
    NameValueList request;
    NameValueList reply;
    request.Add("tracking_number=" + commaText);
    request.Add("customer_id=" + customerId);
    LogErr("Result ==> \"" + commaText);
    const bool confirmed =
        ProcessCmd_RetrieveTrackingNumber(core_, request, reply, static_cast<std::int32_t>(numbers.size()));
    LogRec("tsResponse.ToString=>" + reply.Text());
    return confirmed;
  }

  // Send; a failure that leaves open whether the numbers went back marks
  // them returned before it passes on.
  bool SendOrMarkAfterFailure(const std::string& customerId, const std::vector<FreeNumber>& numbers) {
    try {
      return Send(customerId, numbers);
    } catch (const std::exception& e) {
      if (!NumbersSurelyNotTaken(e)) {
        LogErr(kStep + std::to_string(numbers.size()) + " numbers marked returned: the back end may have taken them.");
        Mark(numbers);
      }
      throw;
    }
  }

  // Marks the numbers returned where they are still free; a failure is
  // logged and answers false.
  bool Mark(const std::vector<FreeNumber>& numbers) {
    try {
      WithCompanionDb(core_, [&](Database& db) {
        Transaction tx(db);
        Statement mark = db.Prepare(kMarkReturned);
        for (const FreeNumber& n : numbers) mark.Bind(1, n.row).Run();
        tx.Commit();
      });
      LogRec(std::string(kMarkReturned) + " (" + std::to_string(numbers.size()) + " rows)");
      return true;
    } catch (const std::exception& e) {
      Failed(e, std::string("更新tsTracking_number狀態失敗。") + kMarkReturned);
      return false;
    }
  }

  void Failed(const std::exception& e, const std::string& line) {
    LogException(e, line);
    if (firstFailure_.empty()) firstFailure_ = e.what();
  }

  const JobCoreContext& core_;
  platform::Clock& clock_;
  std::function<bool()> stopRequested_;
  std::string firstFailure_;
};

}  // namespace

void jobs::TrackingNumber_Retrieve_qbqgx(JobThreadContext& ctx) {
  if (!ctx.Events().Event_RetrieveTrackingNumber_qbqgx.IsSet()) return;
  RunTrackingNumberRetrieve_qbqgx(ctx, "");
}

// Runs on the job thread and on command threads alike, so it sees only
// what any thread may use of the job thread (its event, its stop flag and
// its clock are what it touches).
std::string jobs::RunTrackingNumberRetrieve_qbqgx(const JobContext& ctx, const std::string& Mode) {
  platform::TEvent& event = ctx.Events().Event_RetrieveTrackingNumber_qbqgx;
  // The event is reset on every path.
  const platform::ScopeExit reset([&event] { event.ResetEvent(); });
  LogRec("SubJobsThread.TrackingNumber_Retrieve_qbqgx() Begin.");
  const JobCoreContext& core = ctx.Core();
  NumberRecall recall(core, ctx.clock(), [&ctx] { return ctx.Terminated(); });
  const std::string customerId = recall.getcCustomerData();
  if (customerId.empty()) {
    if (!recall.FirstFailure().empty() || Mode != "Y") return recall.FirstFailure();
    // Without a customer no number can go back under its login: that is an
    // error only where numbers are free.
    for (const auto& [type, left] : recall.FreeByType())
      if (left > 0) return kCustomerUnknown;
    return recall.FirstFailure();
  }
  const std::vector<std::string> types = core.GetCustomerDispatchTypes(customerId);
  for (const std::string& type : types) {
    if (ctx.Terminated()) break;
    // A rule that is not an integer leaves the run (to the job pass, or to
    // the command as its error).
    const RecallRules rules = Mode == "Y" ? kReturnEverything : ReadRecallRules(core, customerId, type);
    recall.RecallType(customerId, type, rules);
  }
  // The End record only once the run came through the types (or stopped
  // between them): a run without a customer and one that raised leave the
  // Begin alone, so that the log tells a finished run from one that was not.
  // A LogScope would write the End on every path, so none stands here.
  LogRec("SubJobsThread.TrackingNumber_Retrieve_qbqgx() End.");
  if (!recall.FirstFailure().empty() || Mode != "Y") return recall.FirstFailure();
  // Every free number was due, of every type, also of one that is none of
  // the customer's dispatch types: any still free did not go back.
  for (const auto& [type, left] : recall.FreeByType())
    if (left > 0) return "尚有 " + std::to_string(left) + " 個 " + type + " 類託運單號未收回.";
  return recall.FirstFailure();
}

}  // namespace qgx::gateway
