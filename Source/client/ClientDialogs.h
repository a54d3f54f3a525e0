// ClientDialogs: the message boxes and questions of the desktop client
// behind one small interface, so that the client's rules can be driven
// without a window and tests can answer the questions. The window's
// implementation shows modal boxes on the main thread.
#pragma once

#include <string>

namespace qgx::client {

class TClientDialogs {
 public:
  virtual ~TClientDialogs() = default;
  // An information box with an OK button; returns when it is closed.
  virtual void ShowMessage(const std::string& text, const std::string& title) = 0;
  // The same box without waiting for it: the caller goes on at once (a
  // print request's reply must not wait for the clerk).
  virtual void ShowNotice(const std::string& text, const std::string& title) = 0;
  // A question with Yes and No buttons; true for Yes.
  virtual bool AskYesNo(const std::string& text) = 0;
  // The application's report of a failure that reached the main loop.
  virtual void ShowError(const std::string& text) = 0;
};

// The import timer (Timer1) as the client's rules see it.
class TImportTimer {
 public:
  virtual ~TImportTimer() = default;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;
  virtual void SetInterval(int milliseconds) = 0;
};

// Keeps the import timer off for its life and then puts it back as it was.
class TImportTimerPause {
 public:
  explicit TImportTimerPause(TImportTimer& timer) : timer_(timer), wasOn_(timer.Enabled()) { timer_.SetEnabled(false); }
  ~TImportTimerPause() {
    if (wasOn_) timer_.SetEnabled(true);
  }
  TImportTimerPause(const TImportTimerPause&) = delete;
  TImportTimerPause& operator=(const TImportTimerPause&) = delete;

 private:
  TImportTimer& timer_;
  bool wasOn_;
};

}  // namespace qgx::client
