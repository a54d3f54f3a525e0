// The address commands against the real QGX_SERVICE program and the real
// libMapulo.so, on the fixture address database (at most three items).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "AddressFixture.h"
#include "ServiceProcess.h"
#include "gateway/commands/CommandProtocol.h"

namespace qgx::gateway::test {
namespace {

using namespace std::chrono_literals;

// The message goes through EncodeReplyMessage, so the expected text matches the encoded form the
// program sends.
std::string Error(const std::string& message) { return "status=ERROR&message=" + EncodeReplyMessage(message); }

class ServiceAddressEndToEndTest : public AddressGatewayTest {
 protected:
  void SetUp() override {
    AddressGatewayTest::SetUp();
    // At most three addresses per query; the address_4 cases below go past this limit.
    WriteServiceSettings(Dir(), port_, {{"MaxCountAddrParsing", "3"}});
    // This mapping row for 10409 supplies the 北一 prefix expected in kemu7_1; 10604 has no row, so
    // its kemu7 starts with an empty prefix.
    ExecAddressSql("insert into Base_Mapping values ('10409', '北一', '01', '1234')");
  }
  void TearDown() override {
    // The program is stopped before the base fixture tears down.
    StopService();
    AddressGatewayTest::TearDown();
  }
  // Starts the program on the program folder and waits until it answers.
  void StartService() { service_.Start(port_, 15s); }
  void StopService() {
    // A program that does not stop within 15 seconds is killed, so no process outlives the test.
    if (!service_.Stop(15s)) service_.Process().Kill();
  }

  ServiceProcess service_;
};

TEST_F(ServiceAddressEndToEndTest, AddressCommands) {
  StartService();
  const std::string yijiang = "台北市中山區一江街19號", tonghua = "臺北市大安區通化街37號", district = "臺北市中正區";
  for (const char* cmd : {"query_kemu5", "query_kemu5_utf8"}) {
    // An address that matches nothing keeps its slot with an empty kemu5_2 value.
    EXPECT_EQ(Command(Form({{"cmd", cmd}, {"address_1", yijiang}, {"address_2", "火星市"}, {"address_3", tonghua}})),
              "status=OK&kemu5_1=10409&kemu5_2=&kemu5_3=10604")
        << cmd;
    // Without address_2 the reply stops at the gap, and address_3 is not answered.
    EXPECT_EQ(Command(Form({{"cmd", cmd}, {"address_1", yijiang}, {"address_3", tonghua}})), "status=OK&kemu5_1=10409")
        << cmd;
    // An index past the limit of three is refused even though only two addresses are given.
    EXPECT_EQ(Command(Form({{"cmd", cmd}, {"address_1", yijiang}, {"address_4", tonghua}})),
              Error("查詢地址對應的Tovu五碼郵遞區號單次不可超過3筆地址資料."))
        << cmd;
  }
  // query_kemu5_quoba does not refuse address_4, and, as in the case with a gap, it answers only
  // kemu5_1.
  EXPECT_EQ(Command(Form({{"cmd", "query_kemu5_quoba"}, {"address_1", yijiang}, {"address_4", tonghua}})),
            "status=OK&kemu5_1=10409");
  // A district alone gives A01-100. The third address has no mapping row, so its value begins with
  // "-".
  for (const char* cmd : {"query_kemu7_dash", "query_kemu7_dash_utf8"})
    EXPECT_EQ(Command(Form({{"cmd", cmd}, {"address_1", yijiang}, {"address_2", district}, {"address_3", tonghua}})),
              "status=OK&kemu7_1=北一-104-09&kemu7_2=A01-100&kemu7_3=-106-04")
        << cmd;
  // Three sender/customer postcode pairs give three two-digit distances, numbered like the input
  // pairs.
  EXPECT_EQ(Command("cmd=query_distance&kemu5_senderpostcode_1=100&kemu5_customerpostcode_1=10647&"
                    "kemu5_senderpostcode_2=40641&kemu5_customerpostcode_2=202&"
                    "kemu5_senderpostcode_3=202&kemu5_customerpostcode_3=80743"),
            "status=OK&distance_1=00&distance_2=02&distance_3=01");
  EXPECT_EQ(Command("cmd=test_delivery_timezone&service_type=4&kemu5_1=10048&kemu5_2=40641"),
            "status=OK&delivery_timezone_1=4&delivery_timezone_2=2");
  EXPECT_EQ(Command("cmd=specialzip"), "status=OK&SpecialZip=951,952,929");
  EXPECT_EQ(Command("cmd=subbase"), "status=OK&data=A01-臺北一站,K01-高雄一站");
  const std::string info = Command("cmd=query_qgx_info");
  EXPECT_TRUE(info.starts_with("status=OK&qgx_version=")) << info;
  // 11053112 is the fixture database version, which is also the oldest one that
  // test_delivery_timezone accepts.
  EXPECT_NE(info.find("&address_db_version=11053112&sandbox_mode=0&internet_online=0&obt_online=0"), std::string::npos)
      << info;
}

TEST_F(ServiceAddressEndToEndTest, DeliveryTimezoneNeedsANewEnoughDatabase) {
  // One below the required version, so the command is refused even though the library is loaded.
  ExecAddressSql("update DBVersion set Version = '11053111'");
  StartService();
  EXPECT_EQ(Command("cmd=test_delivery_timezone&service_type=4&kemu5_1=10048"),
            Error("Tovu五碼郵號資料檔必須為 11053112 以後版本方可支援 test_delivery_timezone 功能."));
}

TEST_F(ServiceAddressEndToEndTest, ABrokenLibraryLeavesTheServiceRunning) {
  for (const bool present : {false, true}) {
    // The first pass has no library file; the second puts a text file in its place.
    SCOPED_TRACE(present ? "not a library" : "missing");
    UseLibrary("");
    // The file is written after UseLibrary and before the start, so the program finds it when it
    // tries to load the library.
    if (present) std::ofstream(Dir() + "libMapulo.so") << "no library at all";
    StartService();
    const std::string noBinding = Error("Tovu五碼郵號模組未載入.");
    // Every command that needs the library gets the same not-loaded error instead of stopping the
    // program.
    EXPECT_EQ(Command(Form({{"cmd", "query_kemu5"}, {"address_1", "台北市中山區一江街19號"}})), noBinding);
    EXPECT_EQ(Command("cmd=query_base&kemu5_1=100"), noBinding);
    EXPECT_EQ(Command("cmd=query_board"), noBinding);
    // Commands that do not use the library, and the status page, still answer.
    EXPECT_EQ(Command("cmd=specialzip"), "status=OK&SpecialZip=951,952,929");
    EXPECT_EQ(HttpExchange(port_, "GET", "/").status, 200);
    // Each pass stops the program so the next start can bind the port again.
    StopService();
  }
}

}  // namespace
}  // namespace qgx::gateway::test
