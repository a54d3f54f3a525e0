// The job thread in simulated time: which jobs a pass runs and in which
// order, when the schedule step is due, what it signals, and how failures
// and a stop are handled. Recording jobs stand in for the real ones; the
// schedule step is the real one, on a core module over a temporary folder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "AddressFixture.h"
#include "foundation/base/DateTime.h"
#include "gateway/base/Kemu5Qel_DLL.h"
#include "gateway/core/QGX_SERVICE_Core.h"
#include "gateway/jobs/JobTable.h"
#include "gateway/jobs/JobThreadContext.h"
#include "gateway/jobs/SubJobsThread.h"
#include "platform/Event.h"
#include "support/ManualClock.h"
#include "support/WaitUntil.h"

namespace qgx::gateway::test {
namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;

// Noon and half past one on 2025-01-01, local time.
const double kNoon = EncodeDate(2025, 1, 1) + EncodeTime(12, 0, 0, 0);

// The job table with every job but the schedule step (and the pass's top-up
// of queued requests, of which there are none) recording its run (when its
// event is set) and resetting its event, as a real job would; the customer
// check and the top-up the step calls, and the companion recall a command
// asks for, record themselves. A job named in throwing raises instead of
// returning; a job named in blocking waits for release; a job named in
// stopping asks the thread to stop while it runs.
class RecordingJobs {
 public:
  RecordingJobs() : table_(StandardJobTable()) {
    for (JobEntry& job : table_.pass) {
      const std::string name = job.name;
      if (name == "ScheduleWork" || name == "UpdateWaybillIDRange_New") continue;
      // The pass runs the companion recall with an empty mode.
      const std::string shown = name == "TrackingNumber_Retrieve_qbqgx" ? name + "()" : name;
      job.form = JobForm::Own;
      job.run = [this, event = job.event, shown](const JobContext& ctx) { Job(ctx, ctx.Events().*event, shown); };
    }
    table_.CustomerCheck = [this](JobThreadContext& ctx, bool upload) {
      Record(upload ? "CustomerCheck(True)" : "CustomerCheck(False)");
      if (chooseLink) {
        ctx.LinkCustomerID() = "C1";
        ctx.LinkAuthCode() = "K1";
      }
    };
    // The thread has signalled the event before; the answer names the mode.
    table_.CompanionRecall = [this](const JobContext& ctx, const std::string& mode) {
      platform::TEvent& event = ctx.Events().Event_RetrieveTrackingNumber_qbqgx;
      Record("RequestTrackingNumberRetrieve_qbqgx(" + mode + (event.IsSet() ? ", signalled)" : ")"));
      event.ResetEvent();
      return "recalled in mode " + mode;
    };
    table_.WaybillTopUp = [this](const JobContext& ctx, const std::string& customer, const std::string&, std::int32_t) {
      Record("RequestWaybillTopUp(" + customer + ")");
      ctx.Events().Event_UpdateWaybillIDRange_New.ResetEvent();
    };
  }

  const JobTable& Table() const { return table_; }
  Names Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(runs_, {});
  }

  std::string throwing;
  std::string blocking;
  std::string stopping;
  bool chooseLink = true;
  std::promise<void> entered;
  std::shared_future<void> release;

 private:
  void Record(const std::string& name) {
    std::lock_guard lock(mutex_);
    runs_.push_back(name);
  }
  void Job(const JobContext& ctx, platform::TEvent& event, const std::string& name) {
    if (!event.IsSet()) return;
    Record(name);
    if (name == stopping) ctx.StopFlag().SetEvent();  // what Terminate does
    if (name == blocking) {
      entered.set_value();
      release.wait();
    }
    event.ResetEvent();
    if (name == throwing) throw std::runtime_error(name + " broke");
  }

  JobTable table_;
  std::mutex mutex_;
  Names runs_;
};

class SubJobsThreadTest : public AddressGatewayTest {
 protected:
  void SetUp() override {
    AddressGatewayTest::SetUp();
    core_ = Start();  // not assigned to dmQGX_SERVICE_Core: its own thread stays waiting
  }
  void TearDown() override {
    core_.reset();
    AddressGatewayTest::TearDown();
  }
  // A job thread of recording jobs on the test's clock and core module, not started.
  std::unique_ptr<TSubJobsThread> Jobs(std::string host = "backend.invalid:80", std::int32_t interval = 1,
                                       bool qbQGX = false) {
    return std::make_unique<TSubJobsThread>(
        std::move(host), interval, qbQGX,
        TSubJobsThreadOptions{&clock_, [this] { return core_.get(); }, false, &recorder_.Table()});
  }
  bool HasBinding() {
    return core_->WithBinding([](TBindingState& state) { return state.Kemu5Qel_DLL != nullptr; });
  }
  std::size_t Count(const std::string& text) const {
    const std::string log = LogText();
    std::size_t n = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }

  qgx::test::ManualClock clock_{kNoon, 5000};
  RecordingJobs recorder_;  // outlives the threads that run its jobs
  std::unique_ptr<TdmQGX_SERVICE_Core> core_;
};

const Names kFirstPassQgx = {"CustomerCheck(True)", "RequestWaybillTopUp(ALL)", "CheckAndDownloadAddressDB",
                             "UpdateSystemConfig",  "CheckVornVersion",         "TrackingNumber_Retrieve_qgx",
                             "CheckAndDownloadQgx"};
const Names kFirstPassQbqgx = {"CustomerCheck(True)", "CheckAndDownloadAddressDB",       "UpdateSystemConfig",
                               "UploadOBT",           "TrackingNumber_Retrieve_qbqgx()", "CheckAndDownloadQgx"};

// The first pass runs a step at once; in each mode the step signals its
// mode's periodic jobs and the pass runs them in the fixed order.
TEST_F(SubJobsThreadTest, TheFirstPassRunsAStepAndTheModesPeriodicJobsInOrder) {
  for (const bool qbQGX : {false, true}) {
    auto jobs = Jobs("backend.invalid:80", 1, qbQGX);
    jobs->RunPass();
    EXPECT_EQ(recorder_.Take(), qbQGX ? kFirstPassQbqgx : kFirstPassQgx) << qbQGX;
    jobs->WithPassContext([&](JobThreadContext& ctx) { EXPECT_EQ(ctx.LastScheduleWordTick(), clock_.TickCount()); });
    jobs->RunPass();  // not due again: every event was reset by its job
    EXPECT_EQ(recorder_.Take(), Names{});
    EXPECT_EQ(jobs->Passes(), 2u);
  }
  EXPECT_EQ(Count("REC> SubJobsThread.ScheduleWork() Begin."), 2u);
  EXPECT_EQ(Count("REC> SubJobsThread.ScheduleWork() End."), 2u);
  EXPECT_EQ(Count("ScheduleWork() Failed."), 0u);
}

// The interval counts from the start of the last step in unsigned 32-bit
// ticks; a forced step comes before it; an interval of 0 steps every pass.
TEST_F(SubJobsThreadTest, TheStepIsDueAfterTheIntervalAcrossATickWrapOrWhenForced) {
  struct Case {
    std::uint32_t last, now;
    std::int32_t interval;
    bool forced, due;
  };
  for (const Case& c : {Case{1000, 60999, 1, false, false}, Case{1000, 61000, 1, false, true},
                        Case{0xFFFF0000u, 0x0000EA60u, 1, false, true}, Case{0xFFFF0000u, 0xFFFFEA5Fu, 1, false, false},
                        Case{0xFFFF0000u, 0xFFFF0001u, 1, true, true}, Case{7000, 7000, 0, false, true},
                        Case{7000, 7000 + 10 * 60000 - 1, 10, false, false}}) {
    auto jobs = Jobs("backend.invalid:80", c.interval);
    clock_.SetTick(c.last);
    jobs->RunPass();
    recorder_.Take();
    clock_.SetTick(c.now);
    if (c.forced) jobs->Events().Event_ScheduleWork.SetEvent();
    jobs->RunPass();
    const Names runs = recorder_.Take();
    EXPECT_EQ(!runs.empty(), c.due) << std::hex << c.last << " -> " << c.now << " interval " << c.interval;
    jobs->WithPassContext(
        [&](JobThreadContext& ctx) { EXPECT_EQ(ctx.LastScheduleWordTick(), c.due ? c.now : c.last); });
    EXPECT_FALSE(jobs->Events().Event_ScheduleWork.IsSet());
  }
}

// The local trigger signals the step of the core's job thread; the next pass
// runs it although the interval has not passed.
TEST_F(SubJobsThreadTest, TheLocalTriggerForcesAStepInTheNextPass) {
  core_->ReplaceJobThread(Jobs("backend.invalid:80", 60));
  TSubJobsThread& jobs = *core_->JobThread();
  jobs.RunPass();
  recorder_.Take();
  clock_.Advance(5min);
  jobs.RunPass();
  EXPECT_EQ(recorder_.Take(), Names{});
  EXPECT_EQ(HttpExchange(port_, "GET", "/internal/update_from_internet").status, 200);
  EXPECT_TRUE(jobs.Events().Event_ScheduleWork.IsSet());
  jobs.RunPass();
  EXPECT_EQ(recorder_.Take(), (Names{"RequestWaybillTopUp(ALL)", "CheckAndDownloadAddressDB", "UpdateSystemConfig",
                                     "CheckVornVersion", "TrackingNumber_Retrieve_qgx", "CheckAndDownloadQgx"}));
  EXPECT_FALSE(jobs.Events().Event_ScheduleWork.IsSet());
}

// The customer check with the version report runs once a day, and at every
// step while no link customer is known.
TEST_F(SubJobsThreadTest, TheDailyCustomerCheckRunsOnANewDayOrWithoutALinkCustomer) {
  auto jobs = Jobs("backend.invalid:80", 0);
  auto checks = [&] {
    jobs->RunPass();
    Names runs = recorder_.Take();
    return std::count(runs.begin(), runs.end(), "CustomerCheck(True)");
  };
  EXPECT_EQ(checks(), 1);
  jobs->WithPassContext([](JobThreadContext& ctx) { EXPECT_EQ(ctx.LastScheduleUploadTime(), EncodeDate(2025, 1, 1)); });
  EXPECT_EQ(checks(), 0);
  clock_.SetNow(EncodeDate(2025, 1, 2) + EncodeTime(3, 0, 0, 0));
  EXPECT_EQ(checks(), 1);
  EXPECT_EQ(checks(), 0);
  jobs->WithPassContext([](JobThreadContext& ctx) { ctx.LinkAuthCode().clear(); });
  recorder_.chooseLink = false;
  EXPECT_EQ(checks(), 1);
  EXPECT_EQ(checks(), 1);
}

// Without a host the step still checks both databases but signals nothing
// and checks no customer; a job signalled otherwise still runs.
TEST_F(SubJobsThreadTest, OfflineTheStepChecksTheDatabasesAndSignalsNoBackEndJob) {
  auto jobs = Jobs("", 1);
  core_->SetQgxDbDamaged(true);              // a sound database clears it
  std::filesystem::remove(AddressDbPath());  // a missing one sets it
  jobs->Events().Event_UpdateLocalAddressDB.SetEvent();
  jobs->RunPass();
  EXPECT_EQ(recorder_.Take(), Names{"UpdateLocalAddressDB"});
  EXPECT_FALSE(core_->Context().QgxDbDamaged());
  EXPECT_TRUE(core_->Context().AddressDbDamaged());
  for (platform::TEvent* e :
       {&jobs->Events().Event_UpdateSystemConfig, &jobs->Events().Event_CheckAndDownloadQgx,
        &jobs->Events().Event_CheckAndDownloadAddressDB, &jobs->Events().Event_CheckVornVersion,
        &jobs->Events().Event_RetrieveTrackingNumber_qgx, &jobs->Events().Event_UpdateWaybillIDRange_New})
    EXPECT_FALSE(e->IsSet());
  EXPECT_EQ(Count("REC> SubJobsThread.ScheduleWork() End."), 1u);
}

// A job that lets a failure out ends its pass only: the jobs after it wait
// for the next pass, which runs as usual.
TEST_F(SubJobsThreadTest, AThrowingJobSkipsOnlyTheRestOfItsPass) {
  auto jobs = Jobs();
  recorder_.throwing = "UpdateSystemConfig";
  jobs->RunPass();
  EXPECT_EQ(recorder_.Take(), (Names{"CustomerCheck(True)", "RequestWaybillTopUp(ALL)", "CheckAndDownloadAddressDB",
                                     "UpdateSystemConfig"}));
  EXPECT_NE(LogText().find("ERR> SubJobsThread Error.&#xD;std::runtime_error: UpdateSystemConfig broke"),
            std::string::npos)
      << LogText();
  jobs->RunPass();
  EXPECT_EQ(recorder_.Take(), (Names{"CheckVornVersion", "TrackingNumber_Retrieve_qgx", "CheckAndDownloadQgx"}));
}

// The nightly step renews the binding (the library's parse log changes its
// name with the date), at every step before 03:00 and at none after.
TEST_F(SubJobsThreadTest, AStepBeforeThreeRecreatesTheBinding) {
  struct Case {
    int hour, minute;
    bool renewed;
  };
  auto jobs = Jobs("", 0);
  std::size_t loads = 0;
  for (const Case& c : {Case{1, 30, true}, Case{1, 30, true}, Case{2, 59, true}, Case{3, 0, false}, Case{0, 0, true},
                        Case{12, 0, false}, Case{23, 59, false}}) {
    clock_.SetNow(EncodeDate(2025, 1, 1) + EncodeTime(c.hour, c.minute, 0, 0));
    jobs->RunPass();
    if (c.renewed) ++loads;
    EXPECT_EQ(Count("REC> Load GenKemu5 => " + AddressDbPath()), loads) << c.hour << ":" << c.minute;
    EXPECT_TRUE(HasBinding());
  }
  EXPECT_EQ(Count("ScheduleWork() Failed."), 0u);

  // A binding that cannot be created ends the step (no job signalled) and
  // leaves the service without one.
  std::filesystem::remove(AddressDbPath());
  auto online = Jobs("backend.invalid:80", 0);
  clock_.SetNow(EncodeDate(2025, 1, 1) + EncodeTime(1, 30, 0, 0));
  online->RunPass();
  EXPECT_EQ(recorder_.Take(), Names{});
  EXPECT_NE(LogText().find("ERR> SubJobsThread.ScheduleWork() Failed.&#xD;"), std::string::npos) << LogText();
  EXPECT_NE(LogText().find(": Create GenKemu5 module fail. "), std::string::npos);
  EXPECT_FALSE(HasBinding());
}

// The thread itself: it waits for the core module, then passes; a stop
// waits for the job that is running and ends the thread after it.
TEST_F(SubJobsThreadTest, AStopWaitsForTheRunningJob) {
  std::atomic<TdmQGX_SERVICE_Core*> core{nullptr};
  std::atomic<int> asked{0};
  std::promise<void> release;
  auto jobs = std::make_unique<TSubJobsThread>("backend.invalid:80", 1, false,
                                               TSubJobsThreadOptions{&clock_,
                                                                     [&] {
                                                                       ++asked;
                                                                       return core.load();
                                                                     },
                                                                     false, &recorder_.Table()});
  recorder_.blocking = "CheckAndDownloadAddressDB";
  recorder_.release = release.get_future().share();
  auto entered = recorder_.entered.get_future();
  jobs->Start();
  ASSERT_TRUE(qgx::test::WaitUntil([&] { return asked >= 3; }));
  EXPECT_EQ(jobs->Passes(), 0u);  // still waiting for the core module
  core = core_.get();
  ASSERT_EQ(entered.wait_for(30s), std::future_status::ready);

  auto stopped = std::async(std::launch::async, [&] { jobs.reset(); });
  EXPECT_EQ(stopped.wait_for(300ms), std::future_status::timeout);
  release.set_value();
  ASSERT_EQ(stopped.wait_for(30s), std::future_status::ready);
  const std::string log = LogText();
  EXPECT_NE(log.find("REC> SubJobsThread Execute."), std::string::npos);
  EXPECT_NE(log.find("REC> SubJobsThread Terminate."), std::string::npos);
}

// A stop that comes while a job runs ends the pass after that job: the
// jobs after it would only find the core module gone.
TEST_F(SubJobsThreadTest, AStopEndsThePassAfterTheRunningJob) {
  auto jobs = Jobs();
  recorder_.stopping = "UpdateSystemConfig";
  jobs->RunPass();
  EXPECT_EQ(recorder_.Take(), (Names{"CustomerCheck(True)", "RequestWaybillTopUp(ALL)", "CheckAndDownloadAddressDB",
                                     "UpdateSystemConfig"}));
  EXPECT_EQ(Count("SubJobsThread Error."), 0u);
  EXPECT_TRUE(jobs->Events().Event_CheckVornVersion.IsSet());  // left for a next start
}

// A command's top-up runs although the job thread has reset the event
// between the command's signal and its call.
TEST_F(SubJobsThreadTest, ARequestedTopUpRunsWhateverTheEventSays) {
  TSubJobsThread jobs("", 1, false, {&clock_, [this] { return core_.get(); }, false});
  jobs.RequestWaybillTopUp("C1", "A", 5);
  EXPECT_NE(LogText().find("REC> CustomerID =>C1,Code=>A,ReqAmount=>5"), std::string::npos);
  EXPECT_FALSE(jobs.Events().Event_UpdateWaybillIDRange_New.IsSet());
  // The pass's call without a customer leaves a signalled event alone.
  jobs.Events().Event_UpdateWaybillIDRange_New.SetEvent();
  jobs.RunJob("UpdateWaybillIDRange_New");
  EXPECT_TRUE(jobs.Events().Event_UpdateWaybillIDRange_New.IsSet());
}

// A command's companion recall is the job table's, as the top-up is: it
// runs at once, after the thread has signalled its event, and its answer is
// the command's.
TEST_F(SubJobsThreadTest, ARequestedCompanionRecallRunsTheTablesRecall) {
  auto jobs = Jobs();
  EXPECT_EQ(jobs->RequestTrackingNumberRetrieve_qbqgx("Y"), "recalled in mode Y");
  EXPECT_EQ(recorder_.Take(), Names{"RequestTrackingNumberRetrieve_qbqgx(Y, signalled)"});
  EXPECT_FALSE(jobs->Events().Event_RetrieveTrackingNumber_qbqgx.IsSet());
}

}  // namespace
}  // namespace qgx::gateway::test
