// The recall tests' program folder: two customers, a core module whose
// back end is the fake, and a job thread in simulated time (not started;
// the tests drive its passes). The fake confirms every number it is sent
// unless a test scripts another answer.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "GatewayFixture.h"
#include "gateway/core/QGX_SERVICE_Core.h"
#include "gateway/jobs/SubJobsThread.h"
#include "support/FakeBackEnd.h"
#include "support/ManualClock.h"

namespace qgx::gateway::test {

class RecallTest : public GatewayTest {
 protected:
  // One post of a sender as the fake received it.
  struct Sent {
    std::string login, token;
    std::vector<std::string> numbers;
  };
  // What the fake answers for a post of count numbers.
  using Answer = std::function<qgx::test::FakeBackEnd::Reply(std::size_t count)>;

  void SetUp() override;
  void TearDown() override;

  // A core module on the settings as they are now and a job thread of the
  // given mode on clock_ (the ones before go first).
  void Start(bool qbQGX = false);
  void SetAnswer(Answer answer);
  // The rules of customer + type as the customer check stores them.
  void Rules(const std::string& customer, const std::string& type, const std::string& single, const std::string& safe,
             const std::string& rDay, const std::string& tDay, const std::string& dFlag = "false");
  std::vector<Sent> SentTo(const std::string& path) const;

  qgx::test::FakeBackEnd fake_;
  qgx::test::ManualClock clock_;  // 2025-01-01 12:00 local time
  std::unique_ptr<TdmQGX_SERVICE_Core> core_;
  std::unique_ptr<TSubJobsThread> jobs_;

 private:
  qgx::test::FakeBackEnd::Reply Confirm(const qgx::test::FakeBackEnd::Request& request);
  mutable std::mutex mutex_;
  Answer answer_;
};

// A reply that confirms count numbers.
qgx::test::FakeBackEnd::Reply Confirmed(std::size_t count);

}  // namespace qgx::gateway::test
