// The turn thread: one turn at a time, all on the one thread of its own, in
// the order the callers came; each caller gets its own turn's failure; work
// between turns runs on its caller while the turns behind it wait; a stop
// lets what came before it run and refuses what comes after.
#include "platform/TurnThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/WaitUntil.h"

namespace qgx::platform {
namespace {

// A first turn that runs until Release(), so that the next ones queue behind it.
struct HeldTurn {
  explicit HeldTurn(TurnThread& turns) {
    caller =
        std::thread([&] { turns.Run([this] { ran = std::this_thread::get_id(), released.get_future().wait(); }); });
    started = test::WaitUntil([&] { return ran != std::thread::id(); });
  }
  void Release() {
    released.set_value();
    caller.join();
  }
  std::promise<void> released;
  std::atomic<std::thread::id> ran{};
  bool started = false;
  std::thread caller;
};

TEST(TurnThread, TurnsRunOneAfterAnotherOnTheThreadInTheOrderTheyCame) {
  TurnThread turns;
  HeldTurn first(turns);
  ASSERT_TRUE(first.started);
  constexpr int kCallers = 12;
  std::mutex record;
  std::vector<int> order;
  std::set<std::thread::id> ranOn;
  std::set<std::thread::id> callers;
  std::atomic<int> inside{0};
  std::atomic<int> mostInside{0};
  std::vector<std::string> failures(kCallers);
  std::vector<std::thread> threads;
  for (int n = 0; n < kCallers; ++n) {
    threads.emplace_back([&, n] {
      {
        std::lock_guard hold(record);
        callers.insert(std::this_thread::get_id());
      }
      try {
        turns.Run([&] {
          const int now = ++inside;
          mostInside = std::max(mostInside.load(), now);
          {
            std::lock_guard hold(record);
            order.push_back(n);
            ranOn.insert(std::this_thread::get_id());
          }
          --inside;
          if (n == 5) throw std::runtime_error("turn 5");
        });
      } catch (const std::exception& e) {
        failures[n] = e.what();
      }
    });
    // One after the other, so that they queue in this order behind the first.
    ASSERT_TRUE(test::WaitUntil([&] { return turns.Waiting() == static_cast<std::size_t>(n + 1); }));
  }
  first.Release();
  for (auto& t : threads) t.join();

  std::vector<int> expected(kCallers);
  for (int n = 0; n < kCallers; ++n) expected[n] = n;
  EXPECT_EQ(order, expected);
  EXPECT_EQ(mostInside.load(), 1);
  ASSERT_EQ(ranOn.size(), 1u);
  EXPECT_EQ(*ranOn.begin(), first.ran.load());
  EXPECT_EQ(callers.count(*ranOn.begin()), 0u);
  for (int n = 0; n < kCallers; ++n) EXPECT_EQ(failures[n], n == 5 ? "turn 5" : "") << n;
}

TEST(TurnThread, WorkBetweenTurnsRunsOnItsCallerAfterTheTurnsBeforeItAndHoldsBackThoseAfter) {
  TurnThread turns;
  HeldTurn first(turns);
  ASSERT_TRUE(first.started);
  std::vector<std::string> events;  // written by one thread at a time: the turns' and the work's
  std::thread::id workRanOn;
  std::size_t waitingDuringWork = 0;
  std::thread between([&] {
    turns.RunBetweenTurns([&] {
      workRanOn = std::this_thread::get_id();
      events.push_back("work");
      waitingDuringWork = turns.Waiting();
    });
  });
  ASSERT_TRUE(test::WaitUntil([&] { return turns.Waiting() == 1; }));
  std::thread after([&] { turns.Run([&] { events.push_back("after"); }); });
  ASSERT_TRUE(test::WaitUntil([&] { return turns.Waiting() == 2; }));
  const std::thread::id betweenId = between.get_id();
  first.Release();
  between.join();
  after.join();

  EXPECT_EQ(events, (std::vector<std::string>{"work", "after"}));
  EXPECT_EQ(workRanOn, betweenId);
  EXPECT_EQ(waitingDuringWork, 1u);  // the turn that came after it had not started
  EXPECT_THROW(turns.RunBetweenTurns([] { throw std::logic_error("no"); }), std::logic_error);
  int runs = 0;
  turns.Run([&] { ++runs; });  // the thread goes on after a failed work
  EXPECT_EQ(runs, 1);
}

TEST(TurnThread, AStopLetsWhatCameBeforeItRunAndRefusesWhatComesAfter) {
  TurnThread turns;
  HeldTurn first(turns);
  ASSERT_TRUE(first.started);
  bool queuedRan = false;
  std::thread queued([&] { turns.Run([&] { queuedRan = true; }); });
  ASSERT_TRUE(test::WaitUntil([&] { return turns.Waiting() == 1; }));
  std::thread stop([&] { turns.Stop(); });
  first.Release();
  queued.join();
  stop.join();
  EXPECT_TRUE(queuedRan);
  bool late = false;
  EXPECT_THROW(turns.Run([&] { late = true; }), std::runtime_error);
  EXPECT_THROW(turns.RunBetweenTurns([&] { late = true; }), std::runtime_error);
  EXPECT_FALSE(late);
  turns.Stop();
}

}  // namespace
}  // namespace qgx::platform
