// The combining gate: one turn at a time, in the order the callers came;
// the turns queued behind a running one run on its thread, a few at a
// time, and each caller gets its own turn's failure.
#include "platform/CombiningGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/WaitUntil.h"

namespace qgx::platform {
namespace {

TEST(CombiningGate, TurnsQueuedBehindARunningOneRunOnItsThreadInTheOrderTheyCame) {
  CombiningGate gate;
  constexpr int kCallers = 2 * CombiningGate::kTurnsAfterOwn + 3;
  std::mutex record;
  std::vector<int> order;
  std::map<int, std::thread::id> ranOn;
  std::map<int, std::thread::id> callerOf;
  std::atomic<bool> release{false};
  std::atomic<int> inside{0};
  std::atomic<int> mostInside{0};
  const auto turn = [&](int n) {
    const int now = ++inside;
    mostInside = std::max(mostInside.load(), now);
    if (n == 0) {
      while (!release) std::this_thread::yield();
    }
    {
      std::lock_guard hold(record);
      order.push_back(n);
      ranOn[n] = std::this_thread::get_id();
    }
    --inside;
    if (n == 5) throw std::runtime_error("turn 5");
  };
  std::vector<std::thread> callers;
  std::vector<std::string> failures(kCallers);
  for (int n = 0; n < kCallers; ++n) {
    callers.emplace_back([&, n] {
      {
        std::lock_guard hold(record);
        callerOf[n] = std::this_thread::get_id();
      }
      try {
        gate.Run([&] { turn(n); });
      } catch (const std::exception& e) {
        failures[n] = e.what();
      }
    });
    // One after the other, so that they queue in this order behind the
    // first, whose turn runs until released.
    ASSERT_TRUE(test::WaitUntil([&] { return n == 0 ? inside.load() == 1 : gate.Waiting() == static_cast<std::size_t>(n); }));
  }
  release = true;
  for (auto& t : callers) t.join();

  std::vector<int> expected(kCallers);
  for (int n = 0; n < kCallers; ++n) expected[n] = n;
  EXPECT_EQ(order, expected);
  EXPECT_EQ(mostInside.load(), 1);
  // The first caller ran its own turn and the next few; the lead then passed on.
  for (int n = 0; n <= CombiningGate::kTurnsAfterOwn; ++n) EXPECT_EQ(ranOn[n], callerOf[0]) << n;
  const int next = CombiningGate::kTurnsAfterOwn + 1;
  EXPECT_EQ(ranOn[next], callerOf[next]);
  for (int n = 0; n < kCallers; ++n) EXPECT_EQ(failures[n], n == 5 ? "turn 5" : "") << n;
}

TEST(CombiningGate, ALoneCallerRunsItsTurnAndGetsItsFailure) {
  CombiningGate gate;
  int runs = 0;
  gate.Run([&] { ++runs; });
  EXPECT_THROW(gate.Run([&] { throw std::logic_error("no"); }), std::logic_error);
  gate.Run([&] { ++runs; });
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(gate.Waiting(), 0u);
}

}  // namespace
}  // namespace qgx::platform
