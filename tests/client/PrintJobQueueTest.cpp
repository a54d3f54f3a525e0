// The print job queue between the print service's connection threads and
// the main thread (here the test's thread).
#include "client/PrintJobQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "ClientFixture.h"

namespace qgx::client::test {
namespace {

using namespace std::chrono_literals;

class PrintJobQueueTest : public ::testing::Test {
 protected:
  // A job from another thread that records its name; answers what
  // RunAndWait answered.
  std::future<bool> Queue(const std::string& name, std::function<void()> also = {}) {
    auto result = std::async(std::launch::async, [this, name, also] {
      return pump_.Jobs().RunAndWait([this, name, also] {
        ran_.push_back(name);
        if (also) also();
      });
    });
    EXPECT_TRUE(pump_.WaitForQueuedJob()) << name;
    return result;
  }

  PrintJobPump pump_;
  TPrintJobQueue& jobs_ = pump_.Jobs();
  std::vector<std::string> ran_;
};

TEST_F(PrintJobQueueTest, AHeldQueueRunsNothingUntilItsLastRelease) {
  jobs_.Hold();
  jobs_.Hold();
  std::future<bool> job = Queue("print");
  jobs_.RunQueued();  // as a message box of the import would
  EXPECT_TRUE(ran_.empty());
  jobs_.Release();
  EXPECT_TRUE(ran_.empty());
  jobs_.Release();
  EXPECT_EQ(ran_, std::vector<std::string>{"print"});
  EXPECT_TRUE(job.get());
}

TEST_F(PrintJobQueueTest, AJobNeverRunsInsideAnother) {
  std::future<bool> second;
  std::future<bool> first = Queue("first", [&] {
    second = Queue("second");
    jobs_.RunQueued();  // the first job's message box
    ran_.push_back("first done");
  });
  jobs_.RunQueued();
  EXPECT_EQ(ran_, (std::vector<std::string>{"first", "first done", "second"}));
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
}

TEST_F(PrintJobQueueTest, ClosingRunsWhatWaitsAndRefusesTheRest) {
  std::future<bool> queued = Queue("queued");
  jobs_.Close();
  EXPECT_EQ(ran_, std::vector<std::string>{"queued"});
  EXPECT_TRUE(queued.get());
  auto late = std::async(std::launch::async, [&] { return jobs_.RunAndWait([&] { ran_.push_back("late"); }); });
  EXPECT_FALSE(late.get());
  // Closed while held (an import's message box is open): the jobs are let
  // go unrun rather than run inside the import.
  jobs_.Open();
  jobs_.Hold();
  std::future<bool> held = Queue("held");
  jobs_.Close();
  ASSERT_EQ(held.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(held.get());
  jobs_.Release();
  EXPECT_EQ(ran_, std::vector<std::string>{"queued"});
}

TEST_F(PrintJobQueueTest, AFailureOfAJobReachesItsCaller) {
  auto job = std::async(std::launch::async,
                        [&] { return jobs_.RunAndWait([] { throw std::runtime_error("printer gone"); }); });
  ASSERT_TRUE(pump_.WaitForQueuedJob());
  jobs_.RunQueued();
  EXPECT_THROW(job.get(), std::runtime_error);
  // On the main thread itself a job runs at once.
  EXPECT_TRUE(jobs_.RunAndWait([&] { ran_.push_back("here"); }));
  EXPECT_EQ(ran_, std::vector<std::string>{"here"});
}

}  // namespace
}  // namespace qgx::client::test
