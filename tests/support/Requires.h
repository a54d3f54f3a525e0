// QGX_REQUIRE_INSTALLED(present, what): for a test that needs a tool or a
// driver that scripts/install-deps.sh installs. On a developer's machine
// without it the test is skipped; under CI (the environment variable CI set)
// it fails, so that a missing install step cannot hide behind a skip.
// Use it in a test body or in SetUp.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace qgx::test {

inline bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

}  // namespace qgx::test

#define QGX_REQUIRE_INSTALLED(present, what)                               \
  do {                                                                     \
    if (!(present)) {                                                      \
      if (::qgx::test::InCi()) FAIL() << (what) << " is missing under CI"; \
      GTEST_SKIP() << (what) << " is not installed";                       \
    }                                                                      \
  } while (false)
