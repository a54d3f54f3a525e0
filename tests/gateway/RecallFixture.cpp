/*
 * Sets up the recall tests by seeding two verified customers, pointing the core's web-service host
 * at the fake back end and sending both confirm paths through Confirm, which counts the numbers a
 * post carries and passes that count to the current Answer. Start rebuilds the core module and job
 * thread, always freeing the old job thread, global pointer and core first and in that order;
 * TearDown keeps the same order before the base teardown. SentTo turns what the fake recorded into
 * Sent values that tests compare.
 */
#include "RecallFixture.h"

#include <algorithm>

#include "foundation/backend/WebService.h"

namespace qgx::gateway::test {

using qgx::test::FakeBackEnd;

// For example, Confirmed(3) gives the body {"status":"ok","TrackingNumber_Count":3}; SetUp
// installs it as the default answer.
FakeBackEnd::Reply Confirmed(std::size_t count) {
  return {200, R"({"status":"ok","TrackingNumber_Count":)" + std::to_string(count) + "}"};
}

void RecallTest::SetUp() {
  GatewayTest::SetUp();
  ExecSql(
      "insert into customer (id, customer_id, customer_name, auth_code, verified, is_zqv_customer) values "
      "(1, 'C1', 'One', 'k1', 1, 0), (2, 'C2', 'Two', 'k2', 1, 0)");
  (*file_)[{"Admin", "WebServiceHost"}] = fake_.Host();
  SetAnswer(Confirmed);
  // Both sender paths share one responder, so a single scripted answer covers either mode.
  for (const char* path : {"/w125/Index_qgx", "/w125/Index_qbqgx"})
    fake_.SetResponder(path, [this](const FakeBackEnd::Request& r) { return Confirm(r); });
  Start();
}

void RecallTest::TearDown() {
  // The job thread goes first because it reaches the core through core_; the global pointer is
  // cleared before the core it names is freed.
  jobs_.reset();
  dmQGX_SERVICE_Core = nullptr;
  core_.reset();
  GatewayTest::TearDown();
}

void RecallTest::Start(bool qbQGX) {
  jobs_.reset();
  dmQGX_SERVICE_Core = nullptr;
  core_.reset();
  // Settings() is read here, so a test that changes settings and calls Start again gets a core
  // built on them.
  core_ = std::make_unique<TdmQGX_SERVICE_Core>(Settings());
  dmQGX_SERVICE_Core = core_.get();
  // Without a host of its own the thread's schedule step signals nothing:
  // only the job a test signals runs. The senders post to the core's host.
  jobs_ = std::make_unique<TSubJobsThread>("", 1, qbQGX,
                                           TSubJobsThreadOptions{&clock_, [this] { return core_.get(); }, false});
}

void RecallTest::SetAnswer(Answer answer) {
  std::lock_guard lock(mutex_);
  answer_ = std::move(answer);
}

void RecallTest::Rules(const std::string& customer, const std::string& type, const std::string& single,
                       const std::string& safe, const std::string& rDay, const std::string& tDay,
                       const std::string& dFlag) {
  // The row key is customer and type joined, so customer "C1" with type "A" is stored as 'C1A'
  // with one data entry whose Code is "A".
  ExecSql("insert or replace into system_config values ('" + customer + type + R"(', '{"STATUS":"OK","data":[)" +
          R"({"Code":")" + type + R"(","Single":")" + single + R"(","Safe":")" + safe + R"(","R_Day":")" + rDay +
          R"(","T_Day":")" + tDay + R"(","D_Flag":")" + dFlag + R"("}]}'))");
}

std::vector<RecallTest::Sent> RecallTest::SentTo(const std::string& path) const {
  std::vector<Sent> all;
  for (const auto& request : fake_.RequestsTo(path)) {
    Sent sent;
    for (const auto& [name, value] : FakeBackEnd::DecodeForm(request.body)) {
      if (name == "login") sent.login = value;
      if (name == "token") sent.token = value;
      // Only trackingnumber is split; if login or token appears more than once, the last value
      // wins.
      if (name != "trackingnumber") continue;
      std::size_t from = 0;
      // For example, "a,b" gives "a" and "b", "a," gives "a" and "", and an empty value gives one
      // empty entry.
      while (from <= value.size()) {
        const auto comma = value.find(',', from);
        // When no comma is left, comma - from is huge and substr takes the rest of the value.
        sent.numbers.push_back(value.substr(from, comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
      }
    }
    all.push_back(std::move(sent));
  }
  return all;
}

FakeBackEnd::Reply RecallTest::Confirm(const FakeBackEnd::Request& request) {
  std::size_t count = 0;
  for (const auto& [name, value] : FakeBackEnd::DecodeForm(request.body))
    if (name == "trackingnumber") count = value.empty() ? 0 : 1 + std::count(value.begin(), value.end(), ',');
  Answer answer;
  {
    std::lock_guard lock(mutex_);
    // The answer is copied under the lock so a test may call SetAnswer while a sender is posting.
    answer = answer_;
  }
  return answer(count);  // outside the lock: an answer may wait for the test
}

}  // namespace qgx::gateway::test
