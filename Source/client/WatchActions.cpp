/*
 * Adds a timestamped row at the front of the activity list, drops the oldest rows beyond kMaxRows,
 * then tells the window.
 */
#include "client/WatchActions.h"

#include "client/DateText.h"

namespace qgx::client {

void TWatchActions::Add(const std::string& kind, const std::string& text) {
  rows_.push_front({FormatDateTime("yyyy-MM-dd HH:mm:ss", clock_.Now()), kind, text});
  while (rows_.size() > kMaxRows) rows_.pop_back();
  if (onChange_) onChange_();
}

}  // namespace qgx::client
