/*
 * Posts unused tracking numbers back to the back end as a form of login, token and comma-joined
 * numbers, then reads the answer as confirmed, unconfirmed or failed. Both public senders run Send
 * and differ only in path, except that the _qgx one rewraps exchange failures, using
 * NumbersSurelyNotTaken to choose which become RecallNotTaken.
 */
#include "gateway/numbers/RecallSenders.h"

#include <string>
#include <string_view>

#include "foundation/backend/JsonReply.h"
#include "foundation/backend/WebService.h"
#include "foundation/base/Exception.h"
#include "foundation/base/NumberText.h"
#include "foundation/log/LogFunc.h"
#include "foundation/requests/URLEncodeUtils.h"
#include "gateway/base/CommandContext.h"
#include "gateway/base/CustomerLogin.h"
#include "gateway/base/LogScope.h"
#include "gateway/base/UserMessages.h"
#include "platform/HttpClient.h"
#include "platform/Sqlite.h"
#include "platform/Text.h"

namespace qgx::gateway {
namespace {

// Each number percent-encoded, the commas kept: real numbers go as they
// are, and a stray "&" in a number from the companion database cannot add
// a field to the form.
std::string FormNumbers(std::string_view numbers) {
  std::string out;
  while (true) {
    // Splits on each comma and keeps empty pieces, so "1,&2" becomes "1," followed by the encoded
    // "&2", and the number of commas never changes.
    const auto comma = numbers.find(',');
    out += UrlEncode(numbers.substr(0, comma));
    if (comma == std::string_view::npos) return out;
    out += ',';
    numbers.remove_prefix(comma + 1);
  }
}

std::int32_t ReadCount(const std::string& text) {
  const auto value = TryStrToInt(text);
  // A count that is no integer raises a plain qgx::Exception, not RecallNotTaken, so the numbers
  // count as possibly taken.
  if (!value) throw qgx::Exception("'" + text + "' is not a valid integer value");
  return *value;
}

// The reply as one JSON object, blanks removed; strings keep their UTF-8
// where the reply is valid UTF-8.
std::optional<TJsonNode> ParseReply(const std::string& body) {
  const std::string compact = RemoveBlanks(body);
  auto reply = ParseJsonObjectUtf8(compact);
  // Falls back to the plain parser when the UTF-8 one rejects the text, so a reply with invalid
  // UTF-8 still yields its members.
  if (!reply) reply = ParseJsonObject(compact);
  return reply;
}

bool Send(const CommandContext& ctx, NameValueList& Request, NameValueList& Reply, std::int32_t ExpectedCount,
          const char* path) {
  // Failures before the post, here and in the customer lookup, become RecallNotTaken because
  // nothing has been sent yet.
  if (ctx.QgxDbDamaged()) throw RecallNotTaken(kQgxDbDamaged);
  const std::string customerId = platform::UpperCase(platform::Trim(Request.Values("customer_id")));
  Request.SetValue("customer_id", customerId);
  const CustomerLogin login = [&] {
    try {
      return FindCustomerLogin(ctx, customerId);
    } catch (const qgx::Exception& e) {
      throw RecallNotTaken(e.what());
    }
  }();

  const std::string body = "login=" + UrlEncode(login.customerId) +
                           "&token=" + MakeToken(login.customerId, login.authCode) +
                           "&trackingnumber=" + FormNumbers(Request.Values("tracking_number"));
  platform::HttpClient client({WebServiceTimeout(), WebServiceTimeout()});
  const std::string response =
      client.Post("http://" + ctx.Settings().FWebServiceHost + path, body, "application/x-www-form-urlencoded");
  LogRec("Resp: " + response);

  // Success is decided on the raw text. A reply holding exactly this text counts as ok even when
  // it does not parse, and the answer is then false because no count was read.
  if (response.find(R"("status":"ok")") != std::string::npos) {
    bool confirmed = false;
    if (const auto reply = ParseReply(response)) {
      for (const auto& [name, value] : reply->members) {
        if (name != "TrackingNumber_Count") continue;
        // Each TrackingNumber_Count member is checked; with ExpectedCount 5, a count of 4 raises
        // RecallNotTaken naming both numbers.
        const std::int32_t count = ReadCount(value.ValueText());
        if (count != ExpectedCount)
          throw RecallNotTaken("傳輸失敗，原因：回傳託運單數不同步 傳出:" + std::to_string(ExpectedCount) +
                               " 回傳: " + std::to_string(count));
        confirmed = true;
      }
    }
    Reply.SetValue("status", "OK");
    return confirmed;
  }

  std::string reason = "不明";
  bool refused = false;
  if (const auto reply = ParseReply(response)) {
    if (const TJsonNode* message = reply->FirstMember("strErr_Message")) {
      reason = message->ValueText();
      refused = true;
    }
    // An "ok" the exact text missed (written with blanks) is no refusal.
    if (const TJsonNode* status = reply->FirstMember("status"))
      refused = refused || platform::LowerCase(status->ValueText()) != "ok";
  }
  // Only a parsed reply naming an error, or a status other than ok, is a refusal; an unparseable
  // reply raises a plain exception with the default reason.
  if (refused) throw RecallNotTaken("傳輸失敗，原因：" + reason);
  throw qgx::Exception("傳輸失敗，原因：" + reason);
}

}  // namespace

bool ProcessCmd_RetrieveTrackingNumber(const CommandContext& ctx, NameValueList& Request, NameValueList& Reply,
                                       std::int32_t ExpectedCount) {
  const LogScope scope("ProcessCmd_RetrieveTrackingNumber()");
  return Send(ctx, Request, Reply, ExpectedCount, "/w125/Index_qbqgx");
}

bool ProcessCmd_RetrieveTrackingNumber_qgx(const CommandContext& ctx, NameValueList& Request, NameValueList& Reply,
                                           std::int32_t ExpectedCount) {
  const LogScope scope("ProcessCmd_RetrieveTrackingNumber_qgx()");
  try {
    return Send(ctx, Request, Reply, ExpectedCount, "/w125/Index_qgx");
  } catch (const platform::HttpStatusError& e) {
    // Every HTTP status error becomes RecallNotTaken, and a 401 gets the login-failed text.
    if (e.statusCode() == 401) throw RecallNotTaken(kWebServiceLoginFailed);
    throw RecallNotTaken(kWebServiceConnectFailed + std::string(e.what()));
  } catch (const std::exception& e) {
    const std::string message = kWebServiceConnectFailed + std::string(e.what());
    // Other failures keep the connect-failed prefix and become RecallNotTaken only when their type
    // shows the numbers surely stayed.
    if (NumbersSurelyNotTaken(e)) throw RecallNotTaken(message);
    throw qgx::Exception(message);
  }
}

bool NumbersSurelyNotTaken(const std::exception& failure) {
  // The pointer form of dynamic_cast gives null instead of throwing, so each test only checks the
  // dynamic type, subclasses included.
  return dynamic_cast<const RecallNotTaken*>(&failure) != nullptr ||
         dynamic_cast<const platform::sqlite::SqliteError*>(&failure) != nullptr ||
         dynamic_cast<const platform::HttpNotConnected*>(&failure) != nullptr ||
         dynamic_cast<const platform::HttpStatusError*>(&failure) != nullptr;
}

}  // namespace qgx::gateway
