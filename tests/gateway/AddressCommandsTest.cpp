// The address commands in this process, over HTTP, through the real
// libMapulo.so on the fixture address database (at most three items); the
// refusals that come before the binding is asked run on the fake command
// context.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AddressFixture.h"
#include "FakeCommandContext.h"
#include "foundation/base/DateTime.h"
#include "gateway/base/Kemu5Qel_DLL.h"
#include "gateway/commands/CommandProtocol.h"
#include "support/ManualClock.h"
#include "support/WaitUntil.h"

namespace qgx::gateway::test {
namespace {

namespace fs = std::filesystem;

// Fixture addresses and their codes: 10409 gets a base name of its own here,
// 10604 has none, and the district alone gives the three-digit 100 (A01).
constexpr char kYijiang[] = "台北市中山區一江街19號";  // 10409
constexpr char kTonghua[] = "臺北市大安區通化街37號";  // 10604
constexpr char kZhongzheng[] = "臺北市中正區";         // 100
constexpr char kNowhere[] = "火星市奧林帕斯路1號";     // no code

std::string Error(const std::string& message) { return "status=ERROR&message=" + EncodeReplyMessage(message); }

class AddressCommandsTest : public AddressGatewayTest {
 protected:
  void SetUp() override {
    AddressGatewayTest::SetUp();
    // A base of our own for 10409, and a one-character distance code.
    ExecAddressSql(
        "insert into Base_Mapping (MappingCode, BaseName, Distance, ServiceType) values "
        "('10409', '北一', '01', '1234'), ('90000', 'X9', '9', '1')");
    fake_.settings.FMaxCountAddrParsing = 3;
  }

  FakeCommandContext fake_{DbPath(), file_};
};

TEST_F(AddressCommandsTest, SeveralAddressesInOneRequest) {
  auto core = Start();
  for (const char* cmd : {"query_kemu5", "query_kemu5_utf8", "query_kemu5_quoba", "query_kemu5_quoba_utf8"}) {
    const std::string body =
        Form({{"cmd", cmd}, {"address_1", kYijiang}, {"address_2", kNowhere}, {"address_3", kTonghua}});
    ASSERT_NE(body.find("address_1=%E5%8F%B0%E5%8C%97"), std::string::npos);  // percent-encoded UTF-8
    // An address without a code keeps its reserved line.
    EXPECT_EQ(Command(body), "status=OK&kemu5_1=10409&kemu5_2=&kemu5_3=10604") << cmd;
  }
  // The binding passed the log folder and the daily parse-log name (the
  // log's own thread writes the lines, within moments).
  qgx::test::WaitUntil([&] { return fs::exists(Dir() + "Log/" + ParseLogFileName()); });
  EXPECT_TRUE(fs::exists(Dir() + "Log/" + ParseLogFileName()));
}

// The daily parse log is named by the local day of the service's clock.
TEST_F(AddressCommandsTest, TheParseLogIsNamedByTheDayOfTheServicesClock) {
  qgx::test::ManualClock clock(EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 59, 0));
  EXPECT_EQ(ParseLogFileName(clock), "Address20240229.txt");
  clock.Advance(std::chrono::seconds(1));
  EXPECT_EQ(ParseLogFileName(clock), "Address20240301.txt");

  auto core = Start(clock);
  EXPECT_EQ(Command(Form({{"cmd", "query_kemu5"}, {"address_1", kYijiang}})), "status=OK&kemu5_1=10409");
  core.reset();  // before the clock goes; the library's close writes out the log
  EXPECT_TRUE(fs::exists(Dir() + "Log/Address20240301.txt"));
}

TEST_F(AddressCommandsTest, ItemsStopAtTheFirstGap) {
  auto core = Start();
  EXPECT_EQ(Command(Form({{"cmd", "query_kemu5"}, {"address_1", kYijiang}, {"address_3", kTonghua}})),
            "status=OK&kemu5_1=10409");
  EXPECT_EQ(Command(Form({{"cmd", "query_kemu5"}, {"address_1", ""}, {"address_2", kTonghua}})), "status=OK");
}

TEST_F(AddressCommandsTest, TooManyItems) {
  const std::string kemu5 = "查詢地址對應的Tovu五碼郵遞區號單次不可超過3筆地址資料.";
  const std::string base = "查詢Tovu五碼郵遞區號對應的轉運站單次不可超過3筆地址資料.";
  const std::string distance = "查詢Tovu五碼郵遞區域對應的轉運站單次不可超過3筆資料.";
  struct Case {
    const char* cmd;
    const char* key;  // the item key with number 4
    std::string message;
  };
  const Case cases[] = {
      {"query_kemu5", "address_4", kemu5},
      {"query_kemu5_utf8", "address_4", kemu5},
      {"query_kemu7", "address_4", kemu5},
      {"query_kemu7_utf8", "address_4", kemu5},
      {"query_kemu7_dash", "address_4", kemu5},
      {"query_kemu7_dash_utf8", "address_4", kemu5},
      {"query_base", "kemu5_4", base},
      {"query_base_distance", "kemu5_4", distance},
      {"query_distance", "kemu5_senderpostcode_4", distance},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FakeCommand(fake_, Form({{"cmd", c.cmd}, {c.key, "100"}})), Error(c.message)) << c.cmd;
}

// Without a limit, item 4 is simply not asked for.
TEST_F(AddressCommandsTest, TheQuobaFormHasNoLimit) {
  auto core = Start();
  const std::string four = Form({{"cmd", "query_kemu5_quoba"},
                                 {"address_1", kYijiang},
                                 {"address_2", kTonghua},
                                 {"address_3", kZhongzheng},
                                 {"address_4", kYijiang}});
  EXPECT_EQ(Command(four), "status=OK&kemu5_1=10409&kemu5_2=10604&kemu5_3=100");
}

TEST_F(AddressCommandsTest, RoutingTextForms) {
  auto core = Start();
  struct Case {
    const char* cmd;
    const char* reply;
  };
  const Case cases[] = {
      {"query_kemu7", "status=OK&kemu7_1=+北一10409&kemu7_2=+A01100&kemu7_3=+10604"},
      {"query_kemu7_utf8", "status=OK&kemu7_1=+北一10409&kemu7_2=+A01100&kemu7_3=+10604"},
      {"query_kemu7_dash", "status=OK&kemu7_1=北一-104-09&kemu7_2=A01-100&kemu7_3=-106-04"},
      {"query_kemu7_dash_utf8", "status=OK&kemu7_1=北一-104-09&kemu7_2=A01-100&kemu7_3=-106-04"},
  };
  for (const Case& c : cases) {
    const std::string body =
        Form({{"cmd", c.cmd}, {"address_1", kYijiang}, {"address_2", kZhongzheng}, {"address_3", kTonghua}});
    EXPECT_EQ(Command(body), c.reply) << c.cmd;
  }
  EXPECT_EQ(Command(Form({{"cmd", "query_kemu7_dash"}, {"address_1", kNowhere}})), "status=OK&kemu7_1=");
  const std::string log = LogText();
  EXPECT_NE(log.find("REC> gob1"), std::string::npos);
}

TEST_F(AddressCommandsTest, BasesAndDistancesOfCodes) {
  auto core = Start();
  // A code without a base leaves its line out.
  EXPECT_EQ(Command(Form({{"cmd", "query_base"}, {"kemu5_1", "100"}, {"kemu5_2", "99999"}, {"kemu5_3", "40641"}})),
            "status=OK&base_1=A01&base_3=中一");
  EXPECT_EQ(
      Command(Form({{"cmd", "query_base_distance"}, {"kemu5_1", "202"}, {"kemu5_2", "99999"}, {"kemu5_3", "10048"}})),
      "status=OK&distance_1=30&distance_3=02");
}

TEST_F(AddressCommandsTest, DistanceTable) {
  (*file_)[{"Admin", "MaxCountAddrParsing"}] = "6";
  auto core = Start();
  const std::pair<const char*, const char*> pairs[] = {
      {"100", "10647"},  // 01 and 01: equal
      {"40641", "202"},  // 21 is an outlying distance
      {"202", "80743"},  // 30 and 31
      {"99999", "100"},  // no distance on one side
      {"90000", "202"},  // "9" lies inside the list of outlying distances
      {"100", ""},       // no customer side: the items end here
  };
  std::string body = "cmd=query_distance";
  for (int i = 0; i < 6; ++i) {
    body += "&kemu5_senderpostcode_" + std::to_string(i + 1) + "=" + pairs[i].first;
    body += "&kemu5_customerpostcode_" + std::to_string(i + 1) + "=" + pairs[i].second;
  }
  EXPECT_EQ(Command(body), "status=OK&distance_1=00&distance_2=02&distance_3=01&distance_4=01&distance_5=02");
}

TEST_F(AddressCommandsTest, DeliveryTimezone) {
  struct Case {
    const char* version;
    const char* body;
    std::string reply;
  };
  const std::string gate = "Tovu五碼郵號資料檔必須為 11053112 以後版本方可支援 test_delivery_timezone 功能.";
  const Case cases[] = {
      // Normalised service type and first code; held by 10048's type, not by 40641's.
      {"11053112", "cmd=test_delivery_timezone&service_type=+4+&kemu5_1=+10048+&kemu5_2=40641",
       "status=OK&delivery_timezone_1=4&delivery_timezone_2=2"},
      {"11053111", "cmd=test_delivery_timezone&service_type=4&kemu5_1=10048", Error(gate)},
      // Versions compare as texts: "2012" comes after "11053112".
      {"2012", "cmd=test_delivery_timezone&service_type=4&kemu5_1=10048", "status=OK&delivery_timezone_1=4"},
      {"11053112", "cmd=test_delivery_timezone&service_type=+&kemu5_1=10048", Error("[service_type]必須設定.")},
      {"11053112", "cmd=test_delivery_timezone&service_type=4", Error("[kemu5_1]必須設定.")},
  };
  for (const Case& c : cases) {
    ExecAddressSql(std::string("update DBVersion set Version = '") + c.version + "'");
    auto core = Start();
    EXPECT_EQ(Command(c.body), c.reply) << c.version << " " << c.body;
  }
}

TEST_F(AddressCommandsTest, BoardAndVersions) {
  auto core = Start();
  EXPECT_EQ(Command("cmd=query_board"),
            "status=OK&Board=颱風停止收送^受颱風影響，花蓮、臺東地區暫停收送。^300^200\\春節公告^"
            "春節期間暫停配送，初五恢復。^"
            "320^240");
  EXPECT_EQ(Command("cmd=query_address_version"), "status=OK&DBVer=11053112");
  // Read from the library again, not from what the binding kept at its creation.
  ExecAddressSql("update DBVersion set Version = '11200101'");
  EXPECT_EQ(Command("cmd=query_address_version"), "status=OK&DBVer=11200101");
  EXPECT_EQ(Command("cmd=query_address_version_server"), "status=OK");
  core->WithBinding([](TBindingState& state) { state.FNewAddressDBVersion = "11300101"; });  // as the job stores it
  EXPECT_EQ(Command("cmd=query_address_version_server"), "status=OK&DBVer=11300101");
}

TEST_F(AddressCommandsTest, ListsFromTheAddressDatabase) {
  auto core = Start();
  EXPECT_EQ(Command("cmd=specialzip"), "status=OK&SpecialZip=951,952,929");
  EXPECT_EQ(Command("cmd=subbase"), "status=OK&data=A01-臺北一站,K01-高雄一站");
  ExecAddressSql("delete from SpecialZip; insert into SpecialZip values ('9 5')");
  // An item with a blank is quoted, and then the whole line.
  EXPECT_EQ(Command("cmd=specialzip"), "status=OK&\"SpecialZip=\"\"9 5\"\"\"");
  ExecAddressSql("delete from SpecialZip");
  EXPECT_EQ(Command("cmd=specialzip"), "status=OK");
}

// The two lists only read the address database: a missing one is an error,
// never a new empty file.
TEST_F(AddressCommandsTest, ListsNeverCreateTheAddressDatabase) {
  auto core = Start();
  fs::remove(AddressDbPath());
  for (const char* cmd : {"specialzip", "subbase"}) {
    EXPECT_TRUE(Command(std::string("cmd=") + cmd).starts_with("status=ERROR&message=")) << cmd;
    EXPECT_FALSE(fs::exists(AddressDbPath()));
  }
}

TEST_F(AddressCommandsTest, DamagedAddressDatabase) {
  auto core = Start();
  CheckDamagedDb([&] { core->CheckAddressDBIntegrity(); }, "address.sqlite");
  const std::string damaged = Error("Tovu五碼郵號資料檔發生異常，資料庫檔案完整性檢核失敗.");
  for (const char* cmd : {"query_kemu5", "query_kemu5_utf8", "query_kemu7", "query_kemu7_utf8", "query_kemu7_dash",
                          "query_kemu7_dash_utf8", "query_base", "query_base_distance", "query_distance",
                          "test_delivery_timezone", "specialzip", "subbase"})
    EXPECT_EQ(Command(Form({{"cmd", cmd}, {"address_1", kYijiang}, {"kemu5_1", "100"}})), damaged) << cmd;
  EXPECT_EQ(Command(Form({{"cmd", "query_kemu5_quoba"}, {"address_1", kYijiang}})), "status=OK&kemu5_1=10409");
  EXPECT_EQ(Command("cmd=query_address_version"), "status=OK&DBVer=11053112");
}

}  // namespace
}  // namespace qgx::gateway::test
