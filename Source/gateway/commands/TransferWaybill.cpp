// transfer_waybill: the waybill record, the login of the customer, the form
// POST and the reading of the back end's reply.
#include "gateway/commands/TransferWaybill.h"

#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "foundation/backend/JsonReply.h"
#include "foundation/backend/WebService.h"
#include "foundation/base/DateTime.h"
#include "foundation/base/NumberText.h"
#include "foundation/log/LogFunc.h"
#include "foundation/requests/URLEncodeUtils.h"
#include "gateway/base/CommandContext.h"
#include "gateway/base/CoreSettings.h"
#include "gateway/base/CustomerLogin.h"
#include "gateway/base/LogScope.h"
#include "gateway/base/UserMessages.h"
#include "gateway/commands/CommandProtocol.h"
#include "gateway/numbers/WaybillID.h"
#include "gateway/numbers/WaybillMask.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/Text.h"

namespace qgx::gateway {
namespace {

using Json = nlohmann::ordered_json;

// A signed 32-bit number; 0 when the text is not one.
std::int32_t ReadInt32(const std::string& text) {
  // ReadInt64 is read first so that the range test, not a wrap, decides: "3000000000" is above
  // 2147483647 and gives 0, as do an empty or non-numeric text.
  const auto value = ReadInt64(text);
  if (!value || *value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max())
    return 0;
  return static_cast<std::int32_t>(*value);
}

// The local time now as "YYYY-MM-DDTHH:NN:SS+08:00".
std::string UploadDate(platform::Clock& clock) { return FormatDateTime("yyyy-MM-ddTHH:mm:ss+08:00", clock.Now()); }

// The 37 members in the order the back end expects them.
std::string BuildRecord(const NameValueList& request, bool mask, platform::Clock& clock) {
  // Every member below goes through StripUnsafeChars, so no request text reaches the record
  // unfiltered.
  const auto item = [&](const char* name) { return StripUnsafeChars(request.Values(name)); };
  const std::string customerId = item("customer_id");
  const std::string accountId = item("account_id");
  const std::string uploadType = item("upload_type");
  // Read once because it feeds both price and is_collect: a price of 0, or one that cannot be
  // read, gives is_collect false.
  const std::int32_t price = ReadInt32(item("product_price"));

  // ordered_json keeps insertion order, so the order of these assignments is the order the back
  // end receives; moving a line reorders the record.
  Json record = Json::object();
  // With the mask flag set, only the receiver's name and phone are masked; mobile, address and
  // email go as given.
  record["receiver_name"] = mask ? MaskReceiverName(item("receiver_name")) : item("receiver_name");
  record["receiver_member"] = item("member_no");
  record["receiver_address"] = item("receiver_address");
  record["receiver_postcode"] = item("receiver_kemu5");
  record["receiver_mobile"] = item("receiver_mobile");
  record["receiver_phone"] = mask ? MaskReceiverPhone(item("receiver_phone")) : item("receiver_phone");
  record["receiver_email"] = item("receiver_email");
  record["sender_name"] = item("sender_name");
  record["sender_address"] = item("sender_address");
  record["sender_postcode"] = item("sender_kemu5");
  record["sender_phone"] = item("sender_phone");
  record["tracking_number"] = item("tracking_number");
  record["order_no"] = item("order_no");
  record["product_name"] = item("product_name");
  record["comment"] = item("comment");
  record["temperature"] = item("temperature");
  record["distance"] = item("distance");
  record["package_size"] = item("package_size");
  record["delivery_date"] = item("delivery_date");
  record["delivery_time"] = item("delivery_timezone");
  record["price"] = price;
  // Any value but exactly "0", an empty one included, switches the notification on.
  record["is_notify_sms"] = item("notify_sms") != "0";
  record["is_notify_email"] = item("notify_email") != "0";
  // account_id wins; the customer id is used only when account_id is empty.
  record["customer_code"] = accountId.empty() ? customerId : accountId;
  record["customer_waybill_created_at"] = item("create_time");
  record["is_collect"] = price != 0;
  record["upload_date"] = UploadDate(clock);
  record["printed_at"] = item("print_time");
  // An empty upload_type falls back to "QgxWaybill".
  record["distributor_name"] = uploadType.empty() ? std::string("QgxWaybill") : uploadType;
  record["distributor_shop_name"] = customerId;
  record["distributor_prod_seq"] = item("client_version");
  record["distributor_prod_no"] = item("client_ip");
  record["paper_id"] = item("paper_id");
  record["taxin"] = ReadInt32(item("taxin"));
  record["taxout"] = ReadInt32(item("taxout"));
  record["insurance"] = ReadInt32(item("insurance"));
  record["temp_column2"] = item("temp_column2");
  // Texts from the companion database may hold stray bytes; they must not
  // stop the upload.
  return record.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The test customer of the settings, else the customer's own login.
CustomerLogin FindLogin(const CommandContext& ctx, const std::string& customerId) {
  // Both settings must be non-empty and the id must match exactly. The caller has already
  // upper-cased customerId, so a test id stored with lower-case letters never matches.
  const std::string testId = ctx.Config().Text("Admin", "TestCustomerID");
  const std::string testCode = ctx.Config().Text("Admin", "TestAuthCode");
  if (!testId.empty() && !testCode.empty() && customerId == testId) return {testId, testCode};
  return FindCustomerLogin(ctx, customerId);
}

// Success is the top-level member "status" written exactly "status":"ok",
// so that the text elsewhere in a refusal (inside waybill_statuses, say)
// does not pass it.
bool Accepted(const std::string& body) {
  // The text search rejects most refusals without a parse. A body written with blanks around the
  // colon fails the search and counts as refused, even when its status is "ok".
  if (body.find(R"("status":"ok")") == std::string::npos) return false;
  const auto reply = ParseJsonObject(body);
  if (!reply) return false;
  // Only the top-level member is checked, so an "ok" nested deeper does not pass.
  const TJsonNode* status = reply->FirstMember("status");
  return status && status->kind == TJsonNode::Kind::String && status->text == "ok";
}

// The error_text of the last element of waybill_statuses that names one;
// "不明" when none does. Texts keep their UTF-8.
std::string RefusalReason(const std::string& body) {
  std::string reason = "不明";
  // Blanks are removed before parsing. The UTF-8 parser is tried first and the other one only when
  // it fails.
  const std::string compact = RemoveBlanks(body);
  auto reply = ParseJsonObjectUtf8(compact);
  if (!reply) reply = ParseJsonObject(compact);
  if (!reply) return reason;
  // Each later error_text overwrites the earlier one, so with two failing elements the second
  // one's text is reported.
  for (const auto& [name, value] : reply->members) {
    if (name != "waybill_statuses" || value.kind != TJsonNode::Kind::Array) continue;
    for (const TJsonNode& element : value.elements) {
      if (element.kind != TJsonNode::Kind::Object) continue;
      if (const TJsonNode* text = element.FirstMember("error_text")) reason = platform::Trim(text->ValueText());
    }
  }
  return reason;
}

}  // namespace

void ProcessCmd_TransferWaybill(const CommandContext& ctx, NameValueList& Request, NameValueList& Reply) {
  const LogScope scope("ProcessCmd_TransferWaybill()");

  // All three checks raise before any network work: the upload switch first, then the damaged
  // database, then the unknown customer.
  if (!ctx.OBTActive()) throw qgx::Exception(kUploadSwitchedOff);
  if (ctx.QgxDbDamaged()) throw qgx::Exception(kQgxDbDamaged);
  const std::string customerId = platform::UpperCase(platform::Trim(Request.Values("customer_id")));
  // Written back so that BuildRecord's customer_code and distributor_shop_name carry the trimmed,
  // upper-cased id.
  Request.SetValue("customer_id", customerId);
  const CustomerLogin login = FindLogin(ctx, customerId);

  const std::string record = BuildRecord(Request, ctx.Settings().FqbOBTmask_Flag, ctx.clock());
  // Only the waybills part is URL-encoded, as an array of the one record; login and token are
  // inserted as they are.
  const std::string body = "login=" + login.customerId + "&token=" + MakeToken(login.customerId, login.authCode) +
                           "&waybills=" + UrlEncode("[" + record + "]");
  // Both limits of the client are set to 60 seconds, so a stalled exchange ends in the client's
  // own failure rather than a hang.
  platform::HttpClient client({std::chrono::milliseconds(60000), std::chrono::milliseconds(60000)});
  const std::string response = client.Post("http://" + ctx.Settings().FWebServiceHost + "/quoba_waybills", body,
                                           "application/x-www-form-urlencoded");
  LogRec("Resp: " + response);

  // Any reply that Accepted rejects, an empty one included, raises WaybillRefused, with "不明" as
  // the reason when no error_text is found.
  if (!Accepted(response)) throw WaybillRefused("傳輸失敗，原因：" + RefusalReason(response));
  Reply.SetValue("status", "OK");
}

}  // namespace qgx::gateway
