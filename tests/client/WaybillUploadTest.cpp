// The waybills' way to the gateway against a stand-in that can answer,
// refuse or fail each transfer_waybill: what a failing connection leaves is
// kept in the program folder and goes first once the gateway answers again;
// a waybill the back end refuses is logged, shown and not kept; any other
// failure keeps it; a kept line that cannot be sent is set aside.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "ClientFixture.h"
#include "client/ClientCore.h"
#include "client/QGX_Connect.h"
#include "client/UnsentWaybills.h"
#include "client/WaybillUpload.h"
#include "foundation/requests/RequestParams.h"
#include "foundation/requests/URLEncodeUtils.h"
#include "platform/FileHandle.h"
#include "platform/HttpServer.h"
#include "support/FileText.h"

namespace qgx::client::test {
namespace {

class WaybillUploadTest : public ClientTest {
 protected:
  void SetUp() override {
    core_.MutableActive().Import_QGXHOST = "127.0.0.1";
    core_.MutableActive().Import_QGXPORT = std::to_string(gateway_.StartOnFreePort());
  }
  static std::string Form(const std::string& trackingNumber) {
    TWayBillPage page;
    page.set_tracking_number(trackingNumber);
    return TQGX_Connect::TransferWaybillForm("C1", page, "2025/01/01 12:00:00");
  }
  std::vector<std::string> Received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  std::string LastActivity() {
    const TWatchAction& row = core_.WatchActions().Rows().front();
    return row.kind + " " + row.text;
  }

  std::vector<std::string> Activities() {
    std::vector<std::string> rows;
    for (const TWatchAction& a : core_.WatchActions().Rows()) rows.insert(rows.begin(), a.kind + " " + a.text);
    return rows;
  }

  // The tracking numbers the stand-in answers: 500 from the gateway, or the
  // back end's refusal; and any other reply for a number.
  std::string failing_, refused_;
  std::map<std::string, std::string> replies_;
  std::map<std::string, int> statuses_;
  std::mutex mutex_;
  std::vector<std::string> received_;
  platform::HttpServer gateway_{[this](const platform::HttpRequest& request, platform::HttpResponse& response) {
    NameValueList params;
    ParseRequestParams(params, RequestParamText(request));
    const std::string number = params.Values("tracking_number");
    std::lock_guard lock(mutex_);
    if (number == failing_) {
      response.statusCode = 500;
      response.statusText = "QGX Internal Error. ";
      return;
    }
    received_.push_back(number);
    if (statuses_.count(number) != 0) {
      response.statusCode = statuses_[number];
      response.statusText = "Bad Request";
      return;
    }
    response.body = number == refused_ ? "status=ERROR&message=" + EncodeReplyMessage("傳輸失敗，原因：refused")
                    : replies_.count(number) != 0 ? replies_[number]
                                                  : "status=OK&message=";
  }};
  TClientCore core_{Dir(), clock_, dialogs_, timer_};
};

TEST_F(WaybillUploadTest, WhatAFailingConnectionLeavesGoesFirstLater) {
  failing_ = "N2";
  refused_ = "N1";
  const std::string box = TWaybillUpload(core_).Send({Form("N1"), Form("N2"), Form("N3")});
  EXPECT_TRUE(box.starts_with("Error occured in function HowToUseFastReport: ")) << box;
  EXPECT_EQ(Received(), std::vector<std::string>{"N1"});
  EXPECT_EQ(LastActivity(), "暫存 QGX連線中斷, 2 筆託運單待傳");
  EXPECT_EQ(Activities().front(), "錯誤 託運單 N1 傳輸失敗，原因：refused");
  EXPECT_EQ(TUnsentWaybills(Dir()).Forms(), (std::vector<std::string>{Form("N2"), Form("N3")}));
  const std::string log = qgx::test::ReadFile(Dir() + "API_Log/Log_AP_20250101.txt");
  EXPECT_NE(
      log.find("|Log||Error|TransferWaybill:QGX_Connect.transfer_waybill() fail, Detail: 傳輸失敗，原因：refused\r\n"),
      std::string::npos)
      << log;

  // Still failing: a tick sends nothing more and keeps both.
  TWaybillUpload(core_).SendKept();
  EXPECT_EQ(Received(), std::vector<std::string>{"N1"});
  EXPECT_EQ(TUnsentWaybills(Dir()).Forms().size(), 2u);

  // Answering again: the kept ones go before a new print's.
  failing_.clear();
  EXPECT_EQ(TWaybillUpload(core_).Send({Form("N4")}), "");
  EXPECT_EQ(Received(), (std::vector<std::string>{"N1", "N2", "N3", "N4"}));
  EXPECT_EQ(LastActivity(), "補傳 已補傳 2 筆託運單");
  EXPECT_TRUE(TUnsentWaybills(Dir()).Empty());
  EXPECT_FALSE(std::filesystem::exists(TUnsentWaybills(Dir()).Path()));
}

// The gateway answers a failure that is not the back end's refusal (its
// back end cannot be reached): the waybill is kept, also one kept before,
// and only what it answered OK counts as sent.
TEST_F(WaybillUploadTest, OnlyARefusalDropsAWaybillAndOnlyOKCountsAsSent) {
  const std::string unreachable = "status=ERROR&message=" + EncodeReplyMessage("Couldn't connect to server");
  replies_["N1"] = unreachable;
  EXPECT_EQ(TWaybillUpload(core_).Send({Form("N1")}), "");
  EXPECT_EQ(TUnsentWaybills(Dir()).Forms(), std::vector<std::string>{Form("N1")});
  EXPECT_EQ(LastActivity(), "暫存 QGX回覆失敗, 1 筆託運單待傳");

  // Kept: N1 still failing, N2 answered OK: one sent, N1 stays.
  core_.Unsent().Replace({Form("N1"), Form("N2")});
  TWaybillUpload(core_).SendKept();
  EXPECT_EQ(LastActivity(), "補傳 已補傳 1 筆託運單");
  EXPECT_EQ(TUnsentWaybills(Dir()).Forms(), std::vector<std::string>{Form("N1")});

  // The back end answers again.
  replies_.clear();
  TWaybillUpload(core_).SendKept();
  EXPECT_EQ(LastActivity(), "補傳 已補傳 1 筆託運單");
  EXPECT_TRUE(TUnsentWaybills(Dir()).Empty());
  EXPECT_EQ(Received(), (std::vector<std::string>{"N1", "N1", "N2", "N1"}));
}

// A kept line that is no transfer form, and one the gateway answers with a
// 4xx, go to the rejects file, said once; the rest are sent.
TEST_F(WaybillUploadTest, LinesThatCannotBeSentAreSetAside) {
  statuses_["N2"] = 400;
  qgx::test::WriteFile(Dir() + "API_Unsent.txt", "a damaged line\n" + Form("N1") + "\n" + Form("N2") + "\n" +
                                                     "cmd=transfer_waybill&tracking_number=N<9>\n" + Form("N3") + "\n");
  TWaybillUpload(core_).SendKept();
  EXPECT_EQ(Received(), (std::vector<std::string>{"N1", "N2", "N3"}));
  EXPECT_TRUE(TUnsentWaybills(Dir()).Empty());
  EXPECT_EQ(qgx::test::ReadFile(Dir() + "API_Unsent_Rejected.txt"),
            "a damaged line\n" + Form("N2") + "\ncmd=transfer_waybill&tracking_number=N<9>\n");
  const std::vector<std::string> rows = Activities();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "錯誤 待傳託運單無法傳送, 已移至=>" + Dir() + "API_Unsent_Rejected.txt, 3 筆");
  EXPECT_EQ(rows[1], "補傳 已補傳 2 筆託運單");
  TWaybillUpload(core_).SendKept();
  EXPECT_EQ(Received().size(), 3u);
}

// A kept list that cannot be rewritten (the file made immutable): what was
// sent is not sent again at the following ticks, the kept ones wait until
// the file can be written, and the clerk is told once.
TEST_F(WaybillUploadTest, AKeptListThatCannotBeRewrittenIsNotSentAgain) {
  core_.Unsent().Replace({Form("N1"), Form("N2")});
  const auto setImmutable = [&](bool on) {
    const platform::UniqueFd fd(::open((Dir() + "API_Unsent.txt").c_str(), O_RDONLY | O_CLOEXEC));
    int flags = 0;
    if (!fd.valid() || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) return false;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    return ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0;
  };
  if (!setImmutable(true)) GTEST_SKIP() << "the file system cannot make a file immutable here";
  struct Undo {
    std::function<void()> undo;
    ~Undo() { undo(); }
  } undo{[&] { setImmutable(false); }};
  replies_["N2"] = "status=ERROR&message=later";
  for (int tick = 0; tick < 3; ++tick) TWaybillUpload(core_).SendKept();
  EXPECT_EQ(Received(), (std::vector<std::string>{"N1", "N2"}));
  const std::vector<std::string> rows = Activities();
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "錯誤 待傳託運單無法存檔=>" + Dir() + "API_Unsent.txt"), 1);
  // A new print while the file stays as it was: its waybill is sent, the
  // kept one waits.
  EXPECT_EQ(TWaybillUpload(core_).Send({Form("N3")}), "");
  EXPECT_EQ(Received(), (std::vector<std::string>{"N1", "N2", "N3"}));
  // Writable again: the next tick writes the list and sends what it holds.
  setImmutable(false);
  replies_.clear();
  TWaybillUpload(core_).SendKept();
  EXPECT_EQ(Received(), (std::vector<std::string>{"N1", "N2", "N3", "N2"}));
  EXPECT_TRUE(TUnsentWaybills(Dir()).Empty());
  const std::vector<std::string> after = Activities();
  EXPECT_EQ(std::count(after.begin(), after.end(), "錯誤 待傳託運單無法存檔=>" + Dir() + "API_Unsent.txt"), 1);
}

// Without a gateway host nothing is sent and nothing is kept.
TEST_F(WaybillUploadTest, NoHostNoUpload) {
  core_.MutableActive().Import_QGXHOST.clear();
  EXPECT_EQ(TWaybillUpload(core_).Send({Form("N1")}), "");
  EXPECT_TRUE(Received().empty());
  EXPECT_TRUE(TUnsentWaybills(Dir()).Empty());
}

}  // namespace
}  // namespace qgx::client::test
