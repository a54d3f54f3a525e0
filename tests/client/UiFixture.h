// Shared pieces of the window's tests: a child control found by its object
// name, a test failure when there is none.
#pragma once

#include <gtest/gtest.h>

#include <QObject>

namespace qgx::client::test {

template <typename W>
W* FindNamed(const QObject& parent, const char* name) {
  W* w = parent.findChild<W*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

}  // namespace qgx::client::test
