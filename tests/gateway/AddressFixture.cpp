/*
 * Readies each address-parser test. SetUp copies the build's libMapulo.so into the program folder,
 * builds the fixture database and caps requests at three items. Form builds bodies, and Command
 * posts them to /qgx and keeps only the reply body.
 */
#include "AddressFixture.h"

#include <filesystem>

#include "foundation/requests/URLEncodeUtils.h"
#include "support/FixtureAddressDb.h"

namespace qgx::gateway::test {

namespace fs = std::filesystem;

std::string Form(std::initializer_list<std::pair<std::string, std::string>> fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += "&";
    body += name + "=" + UrlEncode(value);
  }
  return body;
}

void AddressGatewayTest::SetUp() {
  GatewayTest::SetUp();
  UseLibrary(std::string(QGX_DIST_DIR) + "/libMapulo.so");
  qgx::test::BuildFixtureAddressDb(AddressDbPath());
  (*file_)[{"Admin", "MaxCountAddrParsing"}] = "3";
}

void AddressGatewayTest::UseLibrary(const std::string& file) {
  const fs::path target = dir_.path() / "libMapulo.so";
  // copy_file fails when the target exists, so the old copy is removed first.
  fs::remove(target);
  if (!file.empty()) fs::copy_file(file, target);
}

std::string AddressGatewayTest::Command(const std::string& body) const {
  return HttpExchange(port_, "POST", "/qgx", body, "application/x-www-form-urlencoded").body;
}

}  // namespace qgx::gateway::test
