// Shared pieces of the desktop client's tests: a program folder, a manual
// clock, dialogs that record what they showed and answer from a script, and
// a timer that only records its state.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "client/ClientDialogs.h"
#include "client/PrintJobQueue.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

namespace qgx::client::test {

class RecordingDialogs final : public TClientDialogs {
 public:
  void ShowMessage(const std::string& text, const std::string& title) override {
    shown.push_back(title + ": " + text);
    if (whileMessageShown) whileMessageShown();
  }
  void ShowNotice(const std::string& text, const std::string& title) override {
    notices.push_back(title + ": " + text);
  }
  bool AskYesNo(const std::string& text) override {
    asked.push_back(text);
    const bool yes = answers.empty() ? false : answers.front();
    if (!answers.empty()) answers.pop_front();
    return yes;
  }
  void ShowError(const std::string& text) override {
    errors.push_back(text);
    if (whileErrorShown) whileErrorShown();
  }

  std::vector<std::string> shown, asked, errors;
  // The boxes that did not wait to be closed.
  std::vector<std::string> notices;
  // Run while a box that waits to be closed "is open" (a real one runs the
  // event loop).
  std::function<void()> whileMessageShown, whileErrorShown;
  std::deque<bool> answers;  // for AskYesNo, front first; No when empty
};

class RecordingTimer final : public TImportTimer {
 public:
  void SetEnabled(bool on) override {
    enabled = on;
    switches.push_back(on);
  }
  bool Enabled() const override { return enabled; }
  void SetInterval(int milliseconds) override { interval = milliseconds; }

  bool enabled = false;
  int interval = 0;
  std::vector<bool> switches;
};

// The print job queue with the test's thread as the main thread: it runs the
// queued jobs while it waits for a reply, as the window's event loop would,
// and can tell when a connection thread has queued a job.
class PrintJobPump {
 public:
  TPrintJobQueue& Jobs() { return jobs_; }

  // Runs the queue until the future is ready (at most 60 s); its value.
  template <typename T>
  T RunUntil(std::future<T>& result) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (result.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < deadline)
      jobs_.RunQueued();
    return result.get();
  }
  // Waits (at most 30 s) until a job has been queued since the last call.
  bool WaitForQueuedJob() {
    std::unique_lock lock(mutex_);
    const bool queued = woken_.wait_for(lock, std::chrono::seconds(30), [&] { return wakes_ > 0; });
    wakes_ = 0;
    return queued;
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  int wakes_ = 0;
  TPrintJobQueue jobs_{[this] {
    {
      std::lock_guard lock(mutex_);
      ++wakes_;
    }
    woken_.notify_all();
  }};
};

// True when text has this line (line ends CR LF or LF alike).
inline bool HasLine(const std::string& text, const std::string& line) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string piece = text.substr(start, end - start);
    if (!piece.empty() && piece.back() == '\r') piece.pop_back();
    if (piece == line) return true;
    start = end + 1;
  }
  return false;
}

// 2025-01-01 12:00 local time.
inline constexpr double kNoon = 45658.5;

class ClientTest : public ::testing::Test {
 protected:
  std::string Dir() const { return dir_.path().string() + "/"; }

  qgx::test::TempDir dir_{"qgx_client"};
  qgx::test::ManualClock clock_{kNoon};
  RecordingDialogs dialogs_;
  RecordingTimer timer_;
};

}  // namespace qgx::client::test
