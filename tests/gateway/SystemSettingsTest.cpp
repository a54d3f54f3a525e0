// The settings commands on the real system settings file.
#include <gtest/gtest.h>

#include "AddressFixture.h"
#include "foundation/settings/QGX_Common.h"
#include "foundation/settings/XmlIni.h"

namespace qgx::gateway::test {
namespace {

class SystemSettingsTest : public AddressGatewayTest {
 protected:
  void SetUp() override {
    AddressGatewayTest::SetUp();
    WriteServiceSettings(Dir(), port_, {{"OBTActive", "false"}});
  }
  std::string FileText(const char* key) {
    TXmlIni fresh;
    LoadConfigFile(fresh);
    return fresh["Admin"][key].Text();
  }
  TXmlIni panel_;  // another process's view of the file (the control panel's)
};

// A settings command keeps what another process saved after the gateway
// started, rather than writing its own old copy over it.
TEST_F(SystemSettingsTest, ACommandKeepsAnotherProcessesChange) {
  TdmQGX_SERVICE_Core core(OpenSystemSettings());
  ASSERT_TRUE(core.HttpActive());
  UpdateConfigFile(panel_, {{"Admin", "TestCustomerID", "C77"}});
  EXPECT_EQ(Command("cmd=set_qbqgx&qbqgx=true"), "status=OK");
  EXPECT_EQ(Command("cmd=set_uploadobt&count=120"), "status=OK");
  EXPECT_EQ(FileText("TestCustomerID"), "C77");
  EXPECT_EQ(FileText("qbQGX"), "true");
  EXPECT_EQ(FileText("OBTActive"), "true");
  EXPECT_EQ(FileText("UploadOBT"), "120");
  EXPECT_EQ(Command("cmd=get_qbqgx"), "status=OK&qbqgx=true");
  EXPECT_FALSE(core.Settings().FqbQGX_Flag);  // until the next start
}

}  // namespace
}  // namespace qgx::gateway::test
