// The gateway tests of the address parser: a program folder that also holds
// the library (the build's real libMapulo.so, or a stand-in) and the fixture
// address database as Data/address.sqlite, with requests of at most three
// items (MaxCountAddrParsing 3).
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "GatewayFixture.h"
#include "gateway/core/QGX_SERVICE_Core.h"

namespace qgx::gateway::test {

// A form body: each name=value pair with its value percent-encoded as UTF-8.
std::string Form(std::initializer_list<std::pair<std::string, std::string>> fields);

class AddressGatewayTest : public GatewayTest {
 protected:
  void SetUp() override;
  std::string AddressDbPath() const { return DbPath("address.sqlite"); }
  // Puts file in the program folder as libMapulo.so; "" removes the library.
  void UseLibrary(const std::string& file);
  void ExecAddressSql(const std::string& sql) const { ExecSql(sql, "address.sqlite"); }
  // A core module on the settings of this test, its waits on clock.
  std::unique_ptr<TdmQGX_SERVICE_Core> Start(platform::Clock& clock = platform::SystemClock()) {
    return std::make_unique<TdmQGX_SERVICE_Core>(Settings(), clock);
  }
  // The reply body of a form POST of body to /qgx.
  std::string Command(const std::string& body) const;
};

}  // namespace qgx::gateway::test
