// The settings commands on the real system settings file.
#include <gtest/gtest.h>

#include <filesystem>

#include "AddressFixture.h"
#include "foundation/settings/QGX_Common.h"
#include "foundation/settings/XmlIni.h"

namespace qgx::gateway::test {
namespace {

namespace fs = std::filesystem;

class SystemSettingsTest : public AddressGatewayTest {
 protected:
  void SetUp() override {
    AddressGatewayTest::SetUp();
    fs::copy_file(std::string(QGX_DIST_DIR) + "/Data/QGX_Config_Default.xi", Dir() + "Data/QGX_Config_Default.xi");
    // Another process's view of the file (the control panel's).
    UpdateConfigFile(panel_, {{"Admin", "QGXPort", std::to_string(port_)}, {"Admin", "reView", "true"},
                              {"Admin", "InternetOnline", "false"}, {"Admin", "OBTActive", "false"}});
  }
  std::string FileText(const char* key) {
    TXmlIni fresh;
    LoadConfigFile(fresh);
    return fresh["Admin"][key].Text();
  }
  TXmlIni panel_;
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
