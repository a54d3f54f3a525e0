// The line writer's thread: callers hand lines over without waiting for the
// disk, the lines reach the sink whole and in their order, Flush and the
// writer's end leave nothing behind, and a sink slower than the lines holds
// the callers back at the bound rather than the memory growing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/BackgroundLineWriter.h"
#include "support/WaitUntil.h"

namespace qgx::platform {
namespace {

using namespace std::chrono_literals;

// A sink that keeps what it gets and, while held, keeps the writer's thread
// waiting in it, as a slow disk would.
class HeldSink {
 public:
  BackgroundLineWriter::Sink Sink() {
    return [this](std::string_view lines) {
      std::unique_lock lock(mutex_);
      ++calls_;
      released_.wait(lock, [&] { return !held_; });
      text_ += lines;
    };
  }
  void Hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    released_.notify_all();
  }
  std::string Text() {
    std::lock_guard lock(mutex_);
    return text_;
  }
  int Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  int calls_ = 0;
  std::string text_;
};

std::string LineOf(int writer, int i) { return std::to_string(writer) + "-" + std::to_string(i) + "\r\n"; }

TEST(BackgroundLineWriterTest, CallersDoNotWaitForTheSinkAndFlushWaitsForEveryLine) {
  HeldSink sink;
  BackgroundLineWriter writer(sink.Sink(), 1h);  // no linger cuts a flush short
  sink.Hold();
  writer.Add(LineOf(0, 0));
  test::WaitUntil([&] { return sink.Calls() == 1; });  // the thread is in the sink
  std::string expected = LineOf(0, 0);
  for (int i = 1; i < 1000; ++i) {
    writer.Add(LineOf(0, i));  // returns while the sink is held
    expected += LineOf(0, i);
  }
  EXPECT_EQ(sink.Text(), "");
  std::thread flusher([&] { writer.Flush(); });
  sink.Release();
  flusher.join();
  EXPECT_EQ(sink.Text(), expected);  // all of it, after a flush
  EXPECT_LE(sink.Calls(), 3);        // the held lines went out together
}

// Eight threads hand lines over at once: every line reaches the sink whole,
// and each thread's lines in the order it handed them over. The writer's
// end writes what is left without a flush.
TEST(BackgroundLineWriterTest, LinesOfManyThreadsArriveWholeAndInOrder) {
  std::string text;
  {
    BackgroundLineWriter writer([&](std::string_view lines) { text += lines; });
    std::vector<std::thread> threads;
    for (int w = 0; w < 8; ++w)
      threads.emplace_back([&, w] {
        for (int i = 0; i < 5000; ++i) writer.Add(LineOf(w, i));
      });
    for (auto& t : threads) t.join();
  }
  std::vector<int> next(8, 0);
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = text.substr(start, end - start);
    const int w = std::stoi(line.substr(0, line.find('-')));
    ASSERT_EQ(line, LineOf(w, next[w]).substr(0, line.size())) << "out of order";
    ++next[w];
  }
  EXPECT_EQ(start, text.size());
  EXPECT_EQ(next, std::vector<int>(8, 5000));
}

// Past the bound of what may wait, a caller waits until the thread took it.
TEST(BackgroundLineWriterTest, ASlowSinkHoldsCallersBackAtTheBound) {
  HeldSink sink;
  BackgroundLineWriter writer(sink.Sink(), 1h, /*heldBytes=*/100);
  sink.Hold();
  writer.Add(std::string(10, 'a') + "\n");
  test::WaitUntil([&] { return sink.Calls() == 1; });
  writer.Add(std::string(120, 'b') + "\n");  // fills the bound
  std::atomic<bool> added{false};
  std::thread late([&] {
    writer.Add("c\n");
    added = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(added);  // waits for room
  sink.Release();
  late.join();
  writer.Flush();
  EXPECT_EQ(sink.Text(), std::string(10, 'a') + "\n" + std::string(120, 'b') + "\n" + "c\n");
}

}  // namespace
}  // namespace qgx::platform
