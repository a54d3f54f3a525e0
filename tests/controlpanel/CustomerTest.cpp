// The contract customers against the fake back end: the rules of a post
// and the check of all customers before the service starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PanelFixture.h"
#include "controlpanel/CustomerTable.h"
#include "support/FakeBackEnd.h"

namespace qgx::controlpanel::test {
namespace {

// Path on the fake back end that both Post and Sys_OnlinePrepare query to check a customer. The
// reply set or queued for it decides whether a customer counts as verified.
constexpr const char* kIsZqv = "/quoba_tracking_numbers/is_zqv.json";

class CustomerTest : public PanelFixture {
 protected:
  // Rewrites the Admin settings and then builds a new data module, because the module reads
  // InternetOnline and WebServiceHost when it is made. Replacing dm_ destroys the old module, so
  // the tests end the scope of any table made from it before calling this again.
  void Online(bool online) {
    SetAdmin({{"InternetOnline", online ? "true" : "false"}, {"WebServiceHost", backEnd_.Host()}});
    dm_ = MakeDm();
  }
  // The name is fixed, so only the id and the code differ between records.
  TCustomerRecord Record(const std::string& id, const std::string& code) {
    TCustomerRecord r;
    r.customer_id = id;
    r.auth_code = code;
    r.customer_name = "n";
    return r;
  }
  // Records every request and serves the replies the tests set up, one set per path.
  qgx::test::FakeBackEnd backEnd_;
  std::unique_ptr<TdmQGX_SETUP> dm_;
};

// An accepted post strips every blank from the id and the code (" 12 34 " becomes "1234", "co de"
// becomes "code"). It fills in verified, is_zqv_customer and create_time from the reply {"zqv":
// true}.
TEST_F(CustomerTest, OnlinePostStoresTheBackEndsAnswerAndARefusedCodeNothing) {
  Online(true);
  TCustomerTable table(*dm_);
  backEnd_.SetJson(kIsZqv, "{\"zqv\": true}");
  TCustomerRecord good = Record(" 12 34 ", "co de");
  table.Post(good);
  EXPECT_EQ(good.customer_id, "1234");
  EXPECT_EQ(good.auth_code, "code");
  EXPECT_EQ(good.verified, 1);
  EXPECT_EQ(good.is_zqv_customer, 1);
  EXPECT_EQ(good.create_time, "2025-01-01 12:00:00");

  // A 401 reply means the code is refused. Post then throws the refusal message and leaves rowId
  // at 0, so no second row is stored.
  backEnd_.SetReply(kIsZqv, {401, "{}"});
  TCustomerRecord refused = Record("5678", "bad");
  EXPECT_EQ(Message([&] { table.Post(refused); }),
            "連線查詢時發現契客授權碼不正確."
            "\n\n注意！\n\n您輸入的「契客代號」或是「契客授權碼」無法通過系統的驗證！\n\n請您更正或是重新輸入。");
  EXPECT_EQ(refused.rowId, 0);
  ASSERT_EQ(table.Rows().size(), 1u);
  EXPECT_EQ(table.Rows()[0].customer_id, "1234");
  // Checks every request the back end saw, so the code "bad" must never show up in plain form in a
  // query string.
  for (const auto& request : backEnd_.Requests())
    EXPECT_EQ(request.query.find("bad"), std::string::npos) << "the code travels only inside the token";
}

// Off line, Post stores the record with verified 0 and sends no request at all.
TEST_F(CustomerTest, OfflinePostStoresUnverifiedWithoutAskingAndRefusesDuplicates) {
  Online(false);
  TCustomerTable table(*dm_);
  TCustomerRecord first = Record("1001", "abc");
  table.Post(first);
  EXPECT_EQ(first.verified, 0);
  EXPECT_TRUE(backEnd_.Requests().empty());
  // "10 01" normalises to "1001", so it collides with the first record and is refused as a
  // duplicate.
  TCustomerRecord second = Record("10 01", "xyz");
  EXPECT_EQ(Message([&] { table.Post(second); }), "契約客戶已經存在.");
  // An id of only blanks and a tab counts as empty, so the required-id message is shown.
  TCustomerRecord blank = Record(" \t ", "abc");
  EXPECT_EQ(Message([&] { table.Post(blank); }), "您必須輸入[契客代號]。");
  EXPECT_EQ(table.Count(), 1);
  first.memo = "edited";
  table.Post(first);  // its own id is no duplicate
  EXPECT_EQ(table.Rows()[0].memo, "edited");
  const auto rows = table.Rows();
  // No waybill range was ever inserted, so the remaining count for type A is 0.
  EXPECT_EQ(rows[0].remain.at('A'), 0);
  table.Delete(rows[0]);
  EXPECT_EQ(table.Count(), 0);
}

// Sets up two unverified customers while off line. Their table is scoped so it ends before
// Online() replaces dm_.
TEST_F(CustomerTest, OnlinePrepareNamesTheCustomersThatFailed) {
  Online(false);
  {
    TCustomerTable table(*dm_);
    for (const char* id : {"1111", "2222"}) {
      TCustomerRecord r = Record(id, std::string("code") + id);
      table.Post(r);
    }
  }
  // Off line, the check of all customers does nothing and throws nothing.
  EXPECT_NO_THROW(dm_->Sys_OnlinePrepare()) << "off line: nothing to check";
  Online(true);
  // Queued replies are used up in order: 1111 gets 200 with zqv false and is verified, and 2222
  // gets 401. The message therefore names only 2222, and rows[0] and rows[1] show that result.
  backEnd_.QueueReply(kIsZqv, {200, "{\"zqv\": false}"});
  backEnd_.QueueReply(kIsZqv, {401, "{}"});
  EXPECT_EQ(Message([&] { dm_->Sys_OnlinePrepare(); }),
            "有部分契約客戶授權碼無法驗證通過，請至「契客代號」頁面修正授權碼。\n\n驗證失敗的契客代號：2222");
  TCustomerTable table(*dm_);
  const auto rows = table.Rows();
  EXPECT_EQ(rows[0].verified, 1);
  EXPECT_EQ(rows[1].verified, 0);
  // SetReply answers every request with 401, so all customers fail and the message switches to the
  // one for all of them, which lists no ids.
  backEnd_.SetReply(kIsZqv, {401, "{}"});
  EXPECT_EQ(Message([&] { dm_->Sys_OnlinePrepare(); }),
            "全部的契約客戶授權碼均無法驗證通過，請至「契客代號」頁面修正授權碼。");
}

// Saving settings that turn InternetOnline on runs the customer check. Its failure goes to the
// callback instead of being thrown, and the settings are still saved, as a freshly made module
// reads them back.
TEST_F(CustomerTest, AdminSaveStoresTheSettingsAndHandsOnAFailedCheckOfTheCustomers) {
  Online(false);
  {
    TCustomerTable table(*dm_);
    TCustomerRecord r = Record("3333", "code3333");
    table.Post(r);
  }
  backEnd_.SetReply(kIsZqv, {401, "{}"});
  std::vector<std::string> failures;
  dm_->Admin_SaveConfig({.InternetOnline = true, .IsSandBoxMode = false, .OBTActive = true, .QGXPort = 9900},
                        [&](const std::string& message) { failures.push_back(message); });
  EXPECT_EQ(failures, std::vector<std::string>{"全部的契約客戶授權碼均無法驗證通過，請至「契客代號」頁面修正授權碼。"});
  const auto stored = MakeDm();
  EXPECT_TRUE(stored->Admin_InternetOnline());
  EXPECT_FALSE(stored->Admin_IsSandBoxMode());
  EXPECT_TRUE(stored->FConfigXI.ReadBool("Admin", "OBTActive", false));
  EXPECT_EQ(stored->FConfigXI.ReadInteger("Admin", "QGXPort", 0), 9900);
}

}  // namespace
}  // namespace qgx::controlpanel::test
