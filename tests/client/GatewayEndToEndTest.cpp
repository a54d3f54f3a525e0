// TQGX_Connect against the real QGX_SERVICE program on a temporary program
// folder with the fixture address database.
#include <gtest/gtest.h>

#include <chrono>

#include "AddressFixture.h"
#include "ServiceProcess.h"
#include "client/QGX_Connect.h"
#include "platform/HttpClient.h"

namespace qgx::client::test {
namespace {

using namespace std::chrono_literals;
using gateway::test::ServiceProcess;

// This fixture builds on the address gateway fixture. It adds the service's settings, customers
// and number ranges, then starts the real service.
class GatewayEndToEndTest : public gateway::test::AddressGatewayTest {
 protected:
  void SetUp() override {
    AddressGatewayTest::SetUp();
    // The settings are written before the service starts, so it starts with MaxCountAddrParsing at
    // 3.
    gateway::test::WriteServiceSettings(Dir(), port_, {{"MaxCountAddrParsing", "3"}});
    // QueryCustomer is expected to give these two rows back as id, name, verified and
    // is_zqv_customer.
    ExecSql(
        "insert into customer (id, customer_id, customer_name, auth_code, verified, is_zqv_customer) values "
        "(1, 'C1', '甲公司', 'k1', 1, 1), (2, 'C2', 'Big Co', 'k2', 1, 0)");
    // Only C1 gets ranges. Type A runs from 50 to 52 with 50 as the current value, and type B runs
    // from 60 to 69. C2 has no range at all.
    ExecSql(
        "insert into waybill_range (id, customer_id, waybill_type, waybill_id_start, waybill_id_end, "
        "waybill_id_current, full, waybill_id_kind) values (1, 'C1', 'A', 50, 52, 50, 0, 1), "
        "(2, 'C1', 'B', 60, 69, 60, 0, 1)");
    service_.Start(port_, 30s);
  }
  void TearDown() override {
    // If the service does not stop within 30 s, its process is killed.
    if (!service_.Stop(30s)) service_.Process().Kill();
    AddressGatewayTest::TearDown();
  }
  TQGX_Connect Connect() const {
    TQGX_Connect c;
    c.FQGX_Port = port_;
    c.FCustomerID = "C1";
    return c;
  }

  ServiceProcess service_;
};

TEST_F(GatewayEndToEndTest, CodesBasesCustomersAndNumbers) {
  TQGX_Connect c = Connect();
  // Leading blanks are ignored and the empty lines give no code. The three lines therefore answer
  // with two codes joined by CR LF.
  EXPECT_EQ(c.QueryKemu5("  台北市中山區一江街19號\r\n臺北市大安區通化街37號\r\n\r\n"), "10409\r\n10604");
  std::vector<std::string> addresses = {"火星市", "臺北市大安區通化街37號"}, codes;
  // An address with no code keeps its slot as "", so codes stay aligned with addresses.
  c.QueryKemu5(addresses, codes);
  EXPECT_EQ(codes, (std::vector<std::string>{"", "10604"}));
  std::vector<std::string> bases;
  c.QueryBase({"100", "99999", "40641"}, bases);
  EXPECT_EQ(bases, (std::vector<std::string>{"A01", "", "中一"}));
  std::string online, version;
  const std::string info = c.QueryQGXInfo(online, version);
  EXPECT_TRUE(info.starts_with("Ver:")) << info;
  EXPECT_TRUE(info.ends_with(" DBVer:11053112 Sandbox:0 Internet:0")) << info;
  EXPECT_EQ(version, "11053112");
  EXPECT_EQ(c.QueryCustomer(), "status=OK\r\ncustomer_0=C1,甲公司,1,1\r\ncustomer_1=C2,Big Co,1,0");
  std::vector<std::string> numbers;
  // Taking two A numbers leaves only 52 in the range 50–52, which is why QueryWaybillIDRemain("A")
  // then returns 1.
  c.QueryWaybillIDRange("A", 2, numbers);
  EXPECT_EQ(numbers, (std::vector<std::string>{"0000000505", "0000000516"}));
  c.QueryWaybillIDRange("B", 1, numbers);
  EXPECT_EQ(numbers, (std::vector<std::string>{"0000000606"}));
  EXPECT_EQ(c.QueryWaybillIDRemain("A"), 1);
  // The gateway has no such command: its 403 passes through.
  std::string start, end;
  int count = 0;
  EXPECT_THROW(c.QueryWaybillIDBetween("A", 1, start, end, count), platform::HttpStatusError);
  // An allocation the gateway refuses carries its message.
  c.FCustomerID = "C2";
  try {
    c.QueryWaybillIDRange("A", 1, numbers);
    ADD_FAILURE() << "no failure";
  } catch (const EQGXCommandError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("QGX_Connect.QueryWaybillIDRange() fail, Detail: ")) << e.what();
    EXPECT_FALSE(std::string(e.what()).ends_with("Unknow")) << e.what();
  }
}

}  // namespace
}  // namespace qgx::client::test
