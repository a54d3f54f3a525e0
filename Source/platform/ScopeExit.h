// ScopeExit: runs a callable when the scope that holds it ends, by return or
// by exception, for the one-off restores, closes and resets that need no
// class of their own:
//
//   const platform::ScopeExit close([&] { db.Close(); });
//
// Dismiss() keeps the callable from running, for a step that is undone
// unless it succeeds:
//
//   platform::ScopeExit restore([&] { settings = saved; });
//   if (Print()) restore.Dismiss();
//
// The callable runs in a destructor, so what it raises ends the program, as
// from any destructor.
#pragma once

#include <utility>

namespace qgx::platform {

template <class Fn>
class ScopeExit {
 public:
  explicit ScopeExit(Fn fn) : fn_(std::move(fn)) {}
  ~ScopeExit() {
    if (armed_) fn_();
  }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

  // The callable will not run.
  void Dismiss() { armed_ = false; }

 private:
  Fn fn_;
  bool armed_ = true;
};

}  // namespace qgx::platform
