// dispatchinfo and clearblack: their answers, the customer's block marks,
// and how an unknown customer, a damaged database and a failing statement
// answer. dispatchinfo runs through the command path of a core module (whose
// reading of the rules it reports); clearblack needs only the main
// database and runs on the fake command context.
#include <gtest/gtest.h>

#include <string>

#include "FakeCommandContext.h"
#include "RecallFixture.h"
#include "gateway/commands/CommandProtocol.h"

namespace qgx::gateway::test {
namespace {

std::string Error(const std::string& message) { return "status=ERROR&message=" + EncodeReplyMessage(message); }

const std::string kUnknown = Error("[customer_id]契約客戶必須先設定在QGX內.");
const std::string kDamaged = Error("系統資料檔發生異常，資料庫檔案完整性檢核失敗.");

// Each customer's block marks.
constexpr char kFlagsSql[] = "select customer_id, ifnull(dispatchflag, 'null') from customer";

class DispatchCommandsTest : public RecallTest {
 protected:
  std::string Command(const std::string& form) {
    return HttpExchange(port_, "POST", "/qgx", form, "application/x-www-form-urlencoded").body;
  }
};

// The customers of RecallTest, without a core module.
class DispatchOnFakeTest : public GatewayTest {
 protected:
  void SetUp() override {
    GatewayTest::SetUp();
    ExecSql(
        "insert into customer (id, customer_id, customer_name, auth_code, verified, is_zqv_customer) values "
        "(1, 'C1', 'One', 'k1', 1, 0), (2, 'C2', 'Two', 'k2', 1, 0)");
  }
  std::string Command(const std::string& form) { return FakeCommand(fake_, form); }
  std::string Flags() const { return QueryText(kFlagsSql); }

  FakeCommandContext fake_{DbPath(), file_};
};

TEST_F(DispatchCommandsTest, DispatchInfoAnswersTheTypesAllocationFlag) {
  ExecSql("insert into customer (id, customer_id, customer_name, auth_code) values (3, 'C3', 'No code', '')");
  Rules("C1", "A", "500", "0", "30", "60", "true");
  struct Case {
    std::string form, reply;
  };
  const Case cases[] = {
      {"cmd=dispatchinfo&customer_id=+c1+&code=+a", "status=OK&dispatchflag=true"},
      {"cmd=dispatchinfo&customer_id=C1&code=B", "status=OK&dispatchflag="},  // no rule row of the type
      {"cmd=dispatchinfo&customer_id=C9&code=A", kUnknown},
      {"cmd=dispatchinfo&customer_id=C3&code=A", kUnknown},  // no authorisation code
  };
  for (const Case& c : cases) EXPECT_EQ(Command(c.form), c.reply) << c.form;
  const std::string log = LogText();
  EXPECT_NE(log.find("REC> Tag , Result => D_Flag , true"), std::string::npos);
  EXPECT_NE(log.find("REC> ProcessCmd_DispatchInfo() End."), std::string::npos);
}

TEST_F(DispatchCommandsTest, DispatchInfoAnswersErrorWhenTheRulesCannotBeRead) {
  ExecSql("drop table system_config");
  EXPECT_EQ(Command("cmd=dispatchinfo&customer_id=C1&code=A"), "status=ERROR&dispatchflag=");
  EXPECT_NE(LogText().find("Execute Sqlite SQL Command fail. SQL=\"select ifnull(data, '') from system_config "
                           "where code = ?\"."),
            std::string::npos);
}

TEST_F(DispatchOnFakeTest, ClearBlackEmptiesTheCustomersMarks) {
  ExecSql(
      "update customer set dispatchflag = 'AA' where customer_id = 'C1';"
      "update customer set dispatchflag = 'B' where customer_id = 'C2'");
  EXPECT_EQ(Command("cmd=clearblack&customer_id=+c1"), "status=OK");
  EXPECT_EQ(Flags(), "C1,;C2,B");
  EXPECT_EQ(Command("cmd=clearblack&customer_id=C9"), "status=OK");  // unknown: nothing changed
  EXPECT_EQ(Flags(), "C1,;C2,B");
  EXPECT_NE(LogText().find("REC> clear dispatch_flag => C1"), std::string::npos);
}

// The mark stays when the statement fails, so the answer must not say "OK".
TEST_F(DispatchOnFakeTest, ClearBlackReportsADatabaseFailure) {
  ExecSql(
      "update customer set dispatchflag = 'A' where customer_id = 'C1';"
      "create trigger keep before update on customer begin select raise(fail, 'kept'); end");
  EXPECT_EQ(Command("cmd=clearblack&customer_id=C1"), Error("更新取消不配號失敗。"));
  EXPECT_EQ(Flags(), "C1,A;C2,null");
  EXPECT_NE(LogText().find("更新取消不配號失敗。update customer set dispatchflag = '' where customer_id = ?"),
            std::string::npos);
}

TEST_F(DispatchOnFakeTest, BothRefuseWhileTheMainDatabaseIsDamaged) {
  fake_.qgxDbDamaged = true;
  EXPECT_EQ(Command("cmd=dispatchinfo&customer_id=C1&code=A"), kDamaged);
  EXPECT_EQ(Command("cmd=clearblack&customer_id=C1"), kDamaged);
}

}  // namespace
}  // namespace qgx::gateway::test
