// WatchActions: the activity list of the system page (lvWatchActions): the
// newest row first, each with its time "yyyy-MM-dd HH:mm:ss", kind and
// text, at most 100 rows. The window shows it and is told of every change.
//
// Belongs to the main thread.
#pragma once

#include <deque>
#include <functional>
#include <string>

#include "platform/Clock.h"

namespace qgx::client {

struct TWatchAction {
  std::string time, kind, text;
};

class TWatchActions {
 public:
  static constexpr std::size_t kMaxRows = 100;

  explicit TWatchActions(platform::Clock& clock) : clock_(clock) {}

  // AddWatchAction: a new first row; rows beyond the 100th go.
  void Add(const std::string& kind, const std::string& text);
  const std::deque<TWatchAction>& Rows() const { return rows_; }
  // Called after every Add (the window redraws its list).
  void SetOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

 private:
  platform::Clock& clock_;
  std::deque<TWatchAction> rows_;
  std::function<void()> onChange_;
};

}  // namespace qgx::client
