#include "gateway/base/LogScope.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "foundation/log/LogFunc.h"
#include "gateway/GatewayFixture.h"

namespace qgx::gateway::test {
namespace {

class LogScopeTest : public GatewayTest {
 protected:
  // Whether the log holds these "REC> " records in this order.
  bool HasInOrder(const std::string& log, std::initializer_list<const char*> records) const {
    std::size_t at = 0;
    for (const char* record : records) {
      at = log.find(std::string("REC> ") + record, at);
      if (at == std::string::npos) return false;
      ++at;
    }
    return true;
  }
};

TEST_F(LogScopeTest, BeginAtTheStartAndEndAfterTheBody) {
  {
    const LogScope scope("Step()");
    LogRec("inside");
  }
  EXPECT_TRUE(HasInOrder(LogText(), {"Step() Begin.", "inside", "Step() End."})) << LogText();
}

TEST_F(LogScopeTest, TheTwoTextsAsGiven) {
  { const LogScope scope("A() Begin.", "B()  End."); }
  EXPECT_TRUE(HasInOrder(LogText(), {"A() Begin.", "B()  End."})) << LogText();
}

// On an exception the End record goes out by default, and not for a scope
// that ends only on return; a scope made while another exception unwinds
// still ends on its own return.
TEST_F(LogScopeTest, EndOnAnExceptionOnlyForAnyExit) {
  const auto run = [](const char* name, LogScope::EndOn endOn) {
    try {
      const LogScope scope(name, endOn);
      throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
  };
  run("Any()", LogScope::EndOn::AnyExit);
  run("Ret()", LogScope::EndOn::Return);
  struct InUnwinding {
    ~InUnwinding() { const LogScope scope("Unwinding()", LogScope::EndOn::Return); }
  };
  try {
    const InUnwinding unwinding;
    throw std::runtime_error("y");
  } catch (const std::runtime_error&) {
  }
  const std::string log = LogText();
  EXPECT_TRUE(HasInOrder(log, {"Any() Begin.", "Any() End.", "Ret() Begin."})) << log;
  EXPECT_EQ(log.find("Ret() End."), std::string::npos) << log;
  EXPECT_TRUE(HasInOrder(log, {"Unwinding() Begin.", "Unwinding() End."})) << log;
}

}  // namespace
}  // namespace qgx::gateway::test
