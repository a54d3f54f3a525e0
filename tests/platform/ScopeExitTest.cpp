/*
 * Checks that ScopeExit runs its callable exactly once when its scope ends, by leaving the block
 * or by a thrown exception, and that Dismiss stops it on both paths.
 */
#include "platform/ScopeExit.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qgx::platform {
namespace {

TEST(ScopeExitTest, RunsOnceWhenTheScopeEndsByReturnOrByException) {
  int runs = 0;
  {
    const ScopeExit guard([&] { ++runs; });
    EXPECT_EQ(runs, 0);
  }
  EXPECT_EQ(runs, 1);
  try {
    const ScopeExit guard([&] { ++runs; });
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
    // Unwinding destroyed the guard before the handler was entered.
    EXPECT_EQ(runs, 2);
  }
  EXPECT_EQ(runs, 2);
}

TEST(ScopeExitTest, ADismissedGuardRunsNothingOnEitherExit) {
  int runs = 0;
  {
    ScopeExit guard([&] { ++runs; });
    guard.Dismiss();
  }
  try {
    ScopeExit guard([&] { ++runs; });
    guard.Dismiss();
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace qgx::platform
