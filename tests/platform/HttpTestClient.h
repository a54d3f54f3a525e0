// The server tests' raw client: the shared loopback connection, whose Send
// fails the test when the server does not take every byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "support/LoopbackHttp.h"

namespace qgx::platform::test {

class Client : public qgx::test::LoopbackConnection {
 public:
  // from: the loopback address the client connects from (any 127.x.y.z),
  // so that a test can play several peers.
  explicit Client(std::uint16_t port, const char* from = nullptr)
      : LoopbackConnection(port, {.from = from != nullptr ? from : ""}) {}
  void Send(std::string_view bytes) { ASSERT_TRUE(LoopbackConnection::Send(bytes)) << "the server took less"; }
};

using qgx::test::StatusLine;

}  // namespace qgx::platform::test
