// Tracking numbers: the format, the checks of the two commands, allocation
// over several ranges, the all-or-nothing update and the top-up wait. The
// top-up is the real one, against a fake back end that grants nothing
// unless a test queues a range.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "FakeCommandContext.h"
#include "GatewayFixture.h"
#include "HeldReply.h"
#include "RangeGrants.h"
#include "foundation/requests/NameValueList.h"
#include "gateway/core/QGX_SERVICE_Core.h"
#include "gateway/jobs/JobThreadContext.h"
#include "gateway/jobs/SubJobsThread.h"
#include "gateway/numbers/WaybillID.h"
#include "support/FakeBackEnd.h"
#include "support/ManualClock.h"
#include "support/WaitUntil.h"

namespace qgx::gateway::test {
namespace {

using namespace std::chrono_literals;

TEST(FormatTrackingNumberTest, BothKindsWithTheirCheckDigitAndBareSerialsOtherwise) {
  struct Case {
    const char* serial;
    std::int64_t kind;
    const char* number;
  };
  for (const Case& c : {Case{"1", 1, "0000000011"}, Case{"123456789", 1, "1234567893"},
                        Case{"9876543210", 1, "8765432101"},  // only the rightmost 9 digits count
                        Case{"123", 2, "000000001236"}, Case{"98765432101234", 2, "654321012343"}, Case{"5", 3, "5"},
                        Case{"5", 0, "5"}}) {
    std::string number = c.serial;
    FormatTrackingNumber(number, c.kind);
    EXPECT_EQ(number, c.number) << c.serial << " kind " << c.kind;
  }
}

struct Outcome {
  std::string error;  // empty on success
  NameValueList reply;
};

class AllocTest : public GatewayTest {
 protected:
  void SetUp() override {
    GatewayTest::SetUp();
    ExecSql(
        "insert into customer (id, customer_id, customer_name, auth_code, verified, is_zqv_customer, dispatchinfo) "
        "values (1, 'C1', 'One', 'k1', 1, 0, ''), "
        R"((2, 'C2', 'Two', 'k2', 1, 1, '{"STATUS":"OK","data":[{"Code":"A"},{"Code":"B"}]}');)"
        "insert into system_config (code, data) values "
        R"(('C1A', '{"data":[{"Code":"A","Safe":"0","D_Flag":"false"}]}'),)"
        R"(('C2A', '{"data":[{"Code":"A","Safe":"0","D_Flag":"false"}]}'),)"
        R"(('C2B', '{"data":[{"Code":"B","Safe":"0","D_Flag":"false"}]}'))");
    (*file_)[{"Admin", "MaxCountWaybillAlloc"}] = "20";
    (*file_)[{"Admin", "InternetOnline"}] = "false";
  }

  Outcome Call(bool range, const std::string& customer, const std::string& type, const std::string& count = "",
               const TopUpWait& wait = {}) {
    NameValueList request;
    request.Add("customer_id=" + customer);
    request.Add("waybill_type=" + type);
    if (range) request.Add("count=" + count);
    Outcome out;
    out.reply.Add("status=ERROR");
    try {
      if (range)
        ProcessCmd_QueryWaybillIDRange(Ctx(), request, out.reply, wait);
      else
        ProcessCmd_QueryWaybillIDRemain(Ctx(), request, out.reply);
    } catch (const std::exception& e) {
      out.error = e.what();
    }
    return out;
  }
  Outcome Alloc(const std::string& customer, const std::string& type, const std::string& count,
                const TopUpWait& wait = {}) {
    return Call(true, customer, type, count, wait);
  }
  std::string Ranges() const { return QueryText("select id, waybill_id_current, full from waybill_range order by id"); }
  // A core module on the settings as they are now, its waits on clock (the
  // one before goes first). Its job thread is not started; the allocation's
  // direct calls run the top-up against the fake back end, which the job
  // thread reaches only when the internet is switched on.
  void Start(platform::Clock& clock) {
    core_.reset();
    core_ = std::make_unique<TdmQGX_SERVICE_Core>(Settings(), clock);
    core_->ReplaceJobThread(
        std::make_unique<TSubJobsThread>(core_->Settings().FInternetOnline ? backEnd_.Host() : std::string(), 1, false,
                                         TSubJobsThreadOptions{&clock, [this] { return core_.get(); }, false}));
  }
  void Start() { Start(clock_); }
  // The commands alone on a fake context, with the settings that matter
  // here as the module would read them: no module, no job thread, no top-up.
  void StartOnFake() {
    fake_ = std::make_unique<FakeCommandContext>(DbPath());
    fake_->settings.FMaxCountWaybillAlloc = 20;
    fake_->settings.FWaybillRemainLow = 20;
    fake_->settings.FInternetOnline = (*file_)[{"Admin", "InternetOnline"}] == "true";
  }
  const CommandContext& Ctx() const {
    if (core_) return core_->Context();
    return *fake_;
  }

  qgx::test::FakeBackEnd backEnd_;
  RangeGrants grants_{backEnd_};
  qgx::test::ManualClock clock_;
  std::unique_ptr<TdmQGX_SERVICE_Core> core_;
  std::unique_ptr<FakeCommandContext> fake_;
};

TEST_F(AllocTest, EveryCheckRefusesWithItsMessageAndChangesNothing) {
  ExecSql(
      "insert into waybill_range (id, customer_id, waybill_type, waybill_id_start, waybill_id_end, "
      "waybill_id_current) values (1, 'C1', 'A', 1, 100, 1), (2, 'C1', 'B', 1, 100, 1), (3, 'C2', 'B', 1, 100, 1)");
  Start();
  const std::string before = Ranges();
  struct Case {
    const char* customer;
    const char* type;
    const char* count;
    const char* error;
  };
  const Case cases[] = {
      {"  ", "A", "1", "[customer_id]必須設定."},
      {"C1", "a", "1", "[waybill_type]不正確."},
      {"C1", " A", "1", "[waybill_type]不正確."},
      {"C1", "D", "1", "[waybill_type]不正確."},
      {"C1", "AB", "1", "[waybill_type]不正確."},
      {"C1", "A", "abc", "[count]必須大於等於1."},
      {"C1", "A", "0", "[count]必須大於等於1."},
      {"C1", "A", "-3", "[count]必須大於等於1."},
      {"C1", "A", "", "[count]必須大於等於1."},
      {"C1", "A", "21", "[count]必須小於等於20."},
      {"C1", "A", "99999999999999999999", "[count]必須大於等於1."},  // beyond 64 bits: no number
      {"C9", "A", "1", "[customer_id]契約客戶必須先設定在QGX內."},
      {"C1", "B", "1", "[customer_id]契約客戶不是Pemoro契客身分，不可申請代收託運單單號."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Alloc(c.customer, c.type, c.count).error, c.error) << c.customer << c.type << c.count;
  EXPECT_EQ(Ranges(), before);

  CheckDamagedDb([&] { core_->CheckQgxDBIntegrity(); });
  EXPECT_EQ(Alloc("C1", "A", "1").error, "系統資料檔發生異常，資料庫檔案完整性檢核失敗.");
  EXPECT_EQ(Call(false, "C1", "A").error, "系統資料檔發生異常，資料庫檔案完整性檢核失敗.");
  core_->CheckQgxDBIntegrity();  // the file whole again
  ASSERT_FALSE(core_->Context().QgxDbDamaged());
  EXPECT_EQ(Ranges(), before);

  // The largest count passes; the id is trimmed and upper-cased; type B
  // for a customer with the right.
  EXPECT_EQ(Alloc(" c1 ", "A", "20").error, "");
  EXPECT_EQ(Alloc("c2", "B", "2").error, "");
}

TEST_F(AllocTest, RangesAreUsedInAscendingOrderAndClosedWhenUsedUp) {
  // id 2 has the lowest start; id 6 is open but already beyond its end; id 4
  // belongs to another customer, id 5 is closed, id 7 is of another type.
  ExecSql(
      "insert into waybill_range (id, customer_id, waybill_type, waybill_id_start, waybill_id_end, "
      "waybill_id_current, full, waybill_id_kind) values "
      "(1, 'C1', 'A', 100, 104, 102, 0, 1), (2, 'C1', 'A', 50, 52, 50, 0, 1), (3, 'C1', 'A', 200, 299, 200, 0, 2),"
      "(4, 'C2', 'A', 10, 90, 10, 0, 1), (5, 'C1', 'A', 1, 9, 3, 1, 1), (6, 'C1', 'A', 60, 61, 70, 0, 1),"
      "(7, 'C1', 'C', 1, 9, 1, 0, 1), (8, 'C1', 'G', 7, 9, 7, 0, 3)");
  StartOnFake();
  struct Step {
    const char* type;
    const char* count;
    const char* numbers;
    const char* ranges;  // id, current, full of every row afterwards
  };
  const Step steps[] = {
      {"A", "4", "0000000505,0000000516,0000000520,0000001023",
       "1,103,0;2,52,1;3,200,0;4,10,0;5,3,1;6,61,1;7,1,0;8,7,0"},
      {"A", "2", "0000001034,0000001045", "1,104,1;2,52,1;3,200,0;4,10,0;5,3,1;6,61,1;7,1,0;8,7,0"},
      {"A", "2", "000000002002,000000002013", "1,104,1;2,52,1;3,202,0;4,10,0;5,3,1;6,61,1;7,1,0;8,7,0"},
      {"G", "3", "7,8,9", "1,104,1;2,52,1;3,202,0;4,10,0;5,3,1;6,61,1;7,1,0;8,9,1"},
  };
  for (const Step& s : steps) {
    const Outcome out = Alloc("C1", s.type, s.count);
    ASSERT_EQ(out.error, "") << s.count;
    EXPECT_EQ(out.reply.DelimitedText(), std::string("status=OK&waybill_type=") + s.type + "&waybill_id=" + s.numbers);
    EXPECT_EQ(Ranges(), s.ranges) << s.numbers;
  }

  // Not enough left: the shortage message, and no row changes.
  const std::string before = Ranges();
  EXPECT_EQ(Alloc("C1", "C", "10").error, "[count]託運單剩餘數量不足.");
  EXPECT_EQ(Alloc("C1", "G", "1").error, "[count]託運單剩餘數量不足.");
  EXPECT_EQ(Ranges(), before);
}

TEST_F(AllocTest, RemainCountsOpenRangesIn64BitsAndNormalisesItsRequest) {
  ExecSql(
      "insert into waybill_range (id, customer_id, waybill_type, waybill_id_start, waybill_id_end, "
      "waybill_id_current, full) values (1, 'C1', 'A', 1, 4294967293, 1, 0), (2, 'C1', 'A', 1, 100, 1, 1),"
      "(3, 'C1', 'A', 20000000000, 20000000009, 20000000005, 0)");
  // Cut to 32 bits the count would be 2, too few for 3: a top-up and a wait.
  (*file_)[{"Admin", "InternetOnline"}] = "true";
  StartOnFake();
  const Outcome remain = Call(false, " c1", " a ");
  ASSERT_EQ(remain.error, "");
  EXPECT_EQ(remain.reply.DelimitedText(), "status=OK&waybill_id_remain=4294967298&waybill_type=A");
  EXPECT_EQ(Call(false, "C1", "E").reply.Values("waybill_id_remain"), "0");
  EXPECT_EQ(Call(false, "C1", "X").error, "[waybill_type]不正確.");
  EXPECT_EQ(Call(false, "", "A").error, "[customer_id]必須設定.");
  EXPECT_EQ(Call(false, "C7", "A").error, "[customer_id]契約客戶必須先設定在QGX內.");

  EXPECT_EQ(Alloc("C1", "A", "3").reply.Values("waybill_id"), "0000000011,0000000022,0000000033");
  EXPECT_TRUE(fake_->manualClock.Sleeps().empty());  // enough numbers: no wait
  EXPECT_EQ(LogText().find("Remain =========>"), std::string::npos);
}

// A failure in the middle of the updates leaves every row as it was: the
// first range is not used up without the second one moving too.
TEST_F(AllocTest, AFailedUpdateRollsBackTheWholeAllocation) {
  ExecSql(
      "insert into waybill_range (id, customer_id, waybill_type, waybill_id_start, waybill_id_end, "
      "waybill_id_current) values (6, 'C1', 'A', 1, 3, 1), (7, 'C1', 'A', 10, 19, 10);"
      "create trigger refuse_7 before update on waybill_range when old.id = 7 "
      "begin select raise(abort, 'disk says no'); end;");
  StartOnFake();
  const std::string before = Ranges();
  const Outcome out = Alloc("C1", "A", "5");
  EXPECT_EQ(out.error, "disk says no");
  EXPECT_EQ(out.reply.Values("waybill_id"), "");
  EXPECT_EQ(Ranges(), before);
  ExecSql("drop trigger refuse_7");
  EXPECT_EQ(Alloc("C1", "A", "5").reply.Values("waybill_id"), "0000000011,0000000022,0000000033,0000000101,0000000112");
}

TEST_F(AllocTest, OfflineShortageFailsAtOnceAndTheOnlineWaitIsBounded) {
  ExecSql(
      "insert into waybill_range (id, customer_id, waybill_type, waybill_id_start, waybill_id_end, "
      "waybill_id_current) values (1, 'C1', 'A', 1, 2, 1)");
  Start();
  EXPECT_EQ(Alloc("C1", "A", "5").error, "[count]託運單剩餘數量不足.");
  EXPECT_TRUE(clock_.Sleeps().empty());
  EXPECT_EQ(LogText().find("Remain =========>"), std::string::npos);

  (*file_)[{"Admin", "InternetOnline"}] = "true";
  Start();
  // A second after each look, for thirty seconds; then the shortage stands.
  EXPECT_EQ(Alloc("C1", "A", "5").error, "[count]託運單剩餘數量不足.");
  EXPECT_EQ(clock_.Sleeps(), std::vector<std::chrono::milliseconds>(30, 1000ms));
  EXPECT_EQ(Alloc("C1", "A", "5", {100ms, 400ms}).error, "[count]託運單剩餘數量不足.");
  EXPECT_EQ(clock_.Sleeps().size(), 34u);
  const std::string log = LogText();
  EXPECT_NE(log.find("REC> Remain =========> 2/5"), std::string::npos);
  EXPECT_NE(log.find("REC> CustomerID =>C1,Code=>A,ReqAmount=>5"), std::string::npos);
  // Each top-up asked once, was granted nothing and gave up at once.
  EXPECT_EQ(RangeRequests(backEnd_), (std::vector<std::string>{"C1,A,0", "C1,A,0"}));
  EXPECT_EQ(QueryText("select log from update_log"),
            "自動補充託運單號(契客代號=[C1]A,0~0);自動補充託運單號(契客代號=[C1]A,0~0)");
}

// Too few numbers: the top-up before the allocation stores the back end's
// range, and after the one pause the allocation takes the old numbers first,
// then the new ones. The top-up after it finds enough and asks for nothing.
TEST_F(AllocTest, AnAllocationIsServedFromALiveTopUp) {
  ExecSql(
      "insert into waybill_range (id, customer_id, waybill_type, waybill_id_start, waybill_id_end, "
      "waybill_id_current) values (1, 'C1', 'A', 1, 2, 1)");
  (*file_)[{"Admin", "InternetOnline"}] = "true";
  Start();
  grants_.Queue("C1", "A", RangeLine(1000, 1099));
  const Outcome out = Alloc("C1", "A", "5");
  ASSERT_EQ(out.error, "");
  EXPECT_EQ(out.reply.Values("waybill_id"), "0000000011,0000000022,0000010001,0000010012,0000010023");
  EXPECT_EQ(clock_.Sleeps(), std::vector<std::chrono::milliseconds>{1000ms});
  EXPECT_EQ(RangeRequests(backEnd_), std::vector<std::string>{"C1,A,0"});
  EXPECT_EQ(QueryText("select id, waybill_id_start, waybill_id_end, waybill_id_current, full from waybill_range"),
            "1,1,2,2,1;2,1000,1099,1003,0");
  EXPECT_EQ(QueryText("select log_type, log from update_log"), "1,自動補充託運單號(契客代號=[C1]A,1000~1099)");
  EXPECT_EQ(Call(false, "C1", "A").reply.Values("waybill_id_remain"), "97");
}

// While an allocation waits for its top-up it gives FWaybillID_Lock up (also
// after the type-B test has taken it once more): another thread takes the
// lock, stores a range as the top-up would, and the allocation is served.
// The test takes the lock only once the allocation's top-up has ended.
TEST_F(AllocTest, TheTopUpWaitReleasesTheAllocationLock) {
  (*file_)[{"Admin", "InternetOnline"}] = "true";
  Start(platform::SystemClock());  // real pauses, in which the other thread gets the lock
  const std::string topUp = "REC> CustomerID =>C2,Code=>B,ReqAmount=>3";
  auto waiting = std::async(std::launch::async, [&] { return Alloc("C2", "B", "3", {20ms, 60s}); });
  ASSERT_TRUE(qgx::test::WaitUntil([&] {
    return LogText().find("REC> SubJobsThread.UpdateWaybillIDRange_New() End.") != std::string::npos;
  })) << "the allocation's top-up never ended";
  std::optional<TWaybillNumbers::AllocationLock> idLock;
  ASSERT_TRUE(qgx::test::WaitUntil([&] { return idLock.emplace(core_->Numbers(), std::try_to_lock).owns_lock(); }))
      << "the waiting allocation kept the lock";
  core_->WithMainDb([](platform::sqlite::Database& db) {
    db.Exec(
        "insert into waybill_range (customer_id, waybill_type, waybill_id_start, waybill_id_end, "
        "waybill_id_current) values ('C2', 'B', 500, 509, 500)");
  });
  idLock->unlock();
  ASSERT_EQ(waiting.wait_for(30s), std::future_status::ready);
  const Outcome out = waiting.get();
  EXPECT_EQ(out.error, "");
  EXPECT_EQ(out.reply.Values("waybill_id"), "0000005005,0000005016,0000005020");
  // The top-up ran before the wait, for the customer's types A and B; the
  // one the low count asks for after the allocation is the job thread's.
  EXPECT_EQ(RangeRequests(backEnd_), (std::vector<std::string>{"C2,A,0", "C2,B,0"}));
  EXPECT_TRUE(core_->JobThread()->Events().Event_UpdateWaybillIDRange_New.IsSet());
}

// The reply does not wait for the top-up that its allocation asks for: the
// numbers go to the client first, and the job thread's next pass tops the
// customer up.
TEST_F(AllocTest, AnAllocationAnswersBeforeItsTopUp) {
  ExecSql(
      "insert into waybill_range (id, customer_id, waybill_type, waybill_id_start, waybill_id_end, "
      "waybill_id_current) values (1, 'C1', 'A', 1, 30, 1);"
      R"(update system_config set data = '{"data":[{"Code":"A","Safe":"50","D_Flag":"false"}]}' where code = 'C1A')");
  (*file_)[{"Admin", "InternetOnline"}] = "true";
  (*file_)[{"Admin", "WaybillRemainLow"}] = "100";
  Start();
  grants_.Queue("C1", "A", RangeLine(1000, 1099));
  const Outcome out = Alloc("C1", "A", "5");
  ASSERT_EQ(out.error, "");
  EXPECT_EQ(out.reply.Values("waybill_id"), "0000000011,0000000022,0000000033,0000000044,0000000055");
  EXPECT_TRUE(RangeRequests(backEnd_).empty());
  TSubJobsThread& jobs = *core_->JobThread();
  EXPECT_TRUE(jobs.Events().Event_UpdateWaybillIDRange_New.IsSet());

  // No schedule step in this pass.
  jobs.WithPassContext([&](JobThreadContext& ctx) { ctx.LastScheduleWordTick() = clock_.TickCount(); });
  jobs.RunPass();
  EXPECT_EQ(RangeRequests(backEnd_), std::vector<std::string>{"C1,A,25"});
  EXPECT_NE(LogText().find("REC> CustomerID =>C1,Code=>A,ReqAmount=>5"), std::string::npos);
  EXPECT_EQ(Call(false, "C1", "A").reply.Values("waybill_id_remain"), "125");
  EXPECT_FALSE(jobs.Events().Event_UpdateWaybillIDRange_New.IsSet());
}

// While a top-up waits for the back end, other customers' counts and
// allocations are answered: the allocation lock is not held over the
// exchange.
TEST_F(AllocTest, OtherCustomersAreServedWhileATopUpTalksToTheBackEnd) {
  ExecSql(
      "insert into waybill_range (id, customer_id, waybill_type, waybill_id_start, waybill_id_end, "
      "waybill_id_current) values (1, 'C2', 'A', 1, 100, 1)");
  (*file_)[{"Admin", "InternetOnline"}] = "true";
  Start();
  HeldReply held;
  backEnd_.SetResponder(kNewRangePath, [&](const qgx::test::FakeBackEnd::Request&) {
    held.HoldFirst();
    return qgx::test::FakeBackEnd::Reply{200, R"({"state":true,"message":""})"};
  });
  auto starving = std::async(std::launch::async, [&] { return Alloc("C1", "A", "5", {1ms, 10ms}); });
  ASSERT_TRUE(held.Arrived());

  auto remain = std::async(std::launch::async, [&] { return Call(false, "C2", "A"); });
  const bool remainAnswered = remain.wait_for(20s) == std::future_status::ready;
  auto served = std::async(std::launch::async, [&] { return Alloc("C2", "A", "2"); });
  const bool allocAnswered = served.wait_for(20s) == std::future_status::ready;
  held.Release();
  EXPECT_EQ(starving.get().error, "[count]託運單剩餘數量不足.");
  EXPECT_TRUE(remainAnswered);
  EXPECT_TRUE(allocAnswered);
  EXPECT_EQ(remain.get().reply.Values("waybill_id_remain"), "100");
  EXPECT_EQ(served.get().reply.Values("waybill_id"), "0000000011,0000000022");
}

}  // namespace
}  // namespace qgx::gateway::test
