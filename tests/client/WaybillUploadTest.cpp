// The waybills' way to the gateway against a stand-in that can answer,
// refuse or fail each transfer_waybill: what a failing connection leaves is
// kept in the program folder and goes first once the gateway answers again;
// a waybill the gateway refuses is logged and not kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "ClientFixture.h"
#include "client/ClientCore.h"
#include "client/QGX_Connect.h"
#include "client/UnsentWaybills.h"
#include "client/WaybillUpload.h"
#include "foundation/requests/RequestParams.h"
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

  // The tracking numbers the stand-in answers: 500 from the gateway, or
  // status=ERROR.
  std::string failing_, refused_;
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
    response.body = number == refused_ ? "status=ERROR&message=refused" : "status=OK&message=";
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
  EXPECT_EQ(TUnsentWaybills(Dir()).Forms(), (std::vector<std::string>{Form("N2"), Form("N3")}));
  const std::string log = qgx::test::ReadFile(Dir() + "API_Log/Log_AP_20250101.txt");
  EXPECT_NE(log.find("|Log||Error|TransferWaybill:QGX_Connect.transfer_waybill() fail, Detail: refused\r\n"),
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

// Without a gateway host nothing is sent and nothing is kept.
TEST_F(WaybillUploadTest, NoHostNoUpload) {
  core_.MutableActive().Import_QGXHOST.clear();
  EXPECT_EQ(TWaybillUpload(core_).Send({Form("N1")}), "");
  EXPECT_TRUE(Received().empty());
  EXPECT_TRUE(TUnsentWaybills(Dir()).Empty());
}

}  // namespace
}  // namespace qgx::client::test
