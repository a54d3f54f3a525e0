// The two commands that speak for a contract customer to the back end:
// query_customers_server (which of a list of customers the back end knows)
// and vorn_connections (the companion product's connection report).
#include "gateway/commands/CustomerServerCommands.h"

#include <algorithm>
#include <mutex>

#include "foundation/backend/JsonReply.h"
#include "foundation/backend/WebService.h"
#include "foundation/base/Exception.h"
#include "foundation/log/LogFunc.h"
#include "foundation/requests/URLEncodeUtils.h"
#include "gateway/base/CommandContext.h"
#include "gateway/base/LogScope.h"
#include "gateway/base/UserMessages.h"
#include "maindb/Customers.h"
#include "platform/HttpClient.h"
#include "platform/Text.h"

namespace qgx::gateway {
namespace {

// The items of a "|" list as the settings and the desktop client write it.
std::vector<std::string> SplitCustomerList(const std::string& text) {
  // Blanks are characters 1 to 32; a NUL is not a blank, and it ends the list.
  const auto blank = [](char c) { return c >= 1 && c <= ' '; };
  std::vector<std::string> items;
  std::size_t p = 0;
  while (p < text.size() && blank(text[p])) ++p;
  while (p < text.size() && text[p] != '\0') {
    std::string item;
    // A quoted item runs to its closing quote, with a doubled quote inside giving one quote:
    // "a""b"|c yields a"b and c.
    if (text[p] == '"') {
      for (++p; p < text.size(); ++p) {
        if (text[p] == '"') {
          if (p + 1 < text.size() && text[p + 1] == '"') {
            item += '"';
            ++p;
            continue;
          }
          ++p;
          break;
        }
        item += text[p];
      }
    } else {
      const std::size_t start = p;
      while (p < text.size() && static_cast<unsigned char>(text[p]) > ' ' && text[p] != '|') ++p;
      item = text.substr(start, p - start);
    }
    items.push_back(std::move(item));
    while (p < text.size() && blank(text[p])) ++p;
    if (p < text.size() && text[p] == '|') {
      // A '|' followed by another '|' yields an empty item (a||b gives a, empty, b); a final '|'
      // adds one here, but a '|' followed only by blanks adds none.
      if (p + 1 == text.size()) items.emplace_back();  // a trailing "|" ends in an empty item
      do ++p;
      while (p < text.size() && blank(text[p]));
    }
  }
  return items;
}

// A reply key taken from the back end: it may neither stand for the reply's
// own status or message nor break the name=value form of its line.
bool IsSafeReplyName(const std::string& name) {
  // Names are compared with status and message regardless of letter case, so a member such as
  // Status cannot replace the reply's own lines.
  if (name.empty()) return false;
  const std::string lower = platform::LowerCase(name);
  if (lower == "status" || lower == "message") return false;
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '=' || c == '"' || c == '&'; });
}

}  // namespace

// Keeps the first spelling among names that differ only in letter case, then sorts by lower case:
// b|A|a gives A|b, and no items give an empty text.
std::string DedupeCustomerList(const std::string& text) {
  std::vector<std::string> kept;
  for (std::string& item : SplitCustomerList(text)) {
    const std::string lower = platform::LowerCase(item);
    if (std::none_of(kept.begin(), kept.end(), [&](const std::string& k) { return platform::LowerCase(k) == lower; }))
      kept.push_back(std::move(item));
  }
  std::stable_sort(kept.begin(), kept.end(), [](const std::string& a, const std::string& b) {
    return platform::LowerCase(a) < platform::LowerCase(b);
  });
  NameValueList list;
  for (std::string& item : kept) list.Add(std::move(item));
  return list.Count() == 0 ? std::string() : list.DelimitedText('|');
}

void ProcessCmd_QueryCustomers_Server(const CommandContext& ctx, NameValueList& params, NameValueList& reply) {
  // Default EndOn::AnyExit: the End record is written on failure too.
  const LogScope scope("ProcessCmd_QueryCustomers_Server()");
  if (ctx.QgxDbDamaged()) throw qgx::Exception(kQgxDbDamaged);

  // Written back into params, so every later read of customer_id sees the trimmed upper-case form.
  params.SetValue("customer_id", platform::UpperCase(platform::Trim(params.Values("customer_id"))));
  const auto first = ctx.WithMainDb(
      [&](platform::sqlite::Database& db) { return maindb::FirstLoginByRemain(db, params.Values("customer_id")); });
  if (!first) throw qgx::Exception(kCustomerUnknown);
  const std::string login = first->customerId;
  const std::string auth = first->authCode;

  const std::string asked = params.Values("qry_customer_id");
  // These two records show the raw list and its deduped form, before the trim and the upper-casing
  // stored below.
  LogRec("ReqParams.Values => " + asked);
  LogRec("ReqParams.Values Clear => " + DedupeCustomerList(asked));
  // Trimmed before splitting and upper-cased after, so the stored list is deduped and sorted by
  // lower case, then shown in upper case.
  params.SetValue("qry_customer_id", platform::UpperCase(DedupeCustomerList(platform::Trim(asked))));
  // The encoded list goes into the body and is also the strLogin value that the response must
  // echo.
  const std::string encodedIds = UrlEncode(params.Values("qry_customer_id"));

  // The configured host, also when the internet connection is switched off.
  const std::string body = "login=" + login + "&token=" + MakeToken(login, auth) + "&customerid=" + encodedIds;
  std::string response;
  {
    const auto timeout = WebServiceTimeout();
    platform::HttpClient client({timeout, timeout});
    response = client.Post("http://" + ctx.Settings().FWebServiceHost + "/quoba_tracking_numbers/is_visa_forQGX_Post",
                           body, "application/x-www-form-urlencoded");
  }
  LogRec("Resp :" + response);

  // This is a plain search of the raw response text, made before any parsing; without the echoed
  // strLogin the request fails.
  if (response.find("\"strLogin\":\"" + encodedIds + "\"") == std::string::npos)
    throw qgx::Exception(std::string("傳輸失敗，原因：") + "不明");

  const auto root = ParseJsonObject(RemoveBlanks(response));
  const TJsonNode* visa = root ? root->FirstMember("dicIsVisa") : nullptr;
  // A missing or non-object dicIsVisa still ends in status OK, with no customer lines.
  if (visa && visa->kind == TJsonNode::Kind::Object) {
    for (const auto& [name, value] : visa->members) {
      if (!IsSafeReplyName(name)) {
        LogErr("dicIsVisa member left out of the reply: " + name);
        continue;
      }
      // One reply line per member; a later member with the same name overwrites the value.
      reply.SetValue(name, value.ValueText());
    }
  }
  reply.SetValue("status", "OK");
}

void ProcessCmd_VornConnections(const CommandContext& ctx, NameValueList& params, NameValueList& reply) {
  for (const char* key : {"customer_id", "major_version", "minor_version", "tiny_version", "browser", "product_name"})
    params.SetValue(key, platform::UpperCase(platform::Trim(params.Values(key))));

  const auto customers = ctx.WithMainDb(
      [&](platform::sqlite::Database& db) { return maindb::LoginsOfCustomer(db, params.Values("customer_id")); });
  if (customers.empty()) throw qgx::Exception(kCustomerUnknown);

  std::vector<std::string> fields;
  for (const char* key : {"product_name", "browser", "major_version", "minor_version", "tiny_version"}) {
    const std::string value = params.Values(key);
    // Fields with empty values are left out; dbversion and the five remanent counts are always
    // sent, as fixed values.
    if (!value.empty()) fields.push_back(std::string(key) + "=" + value);
  }
  fields.push_back("dbversion= ");
  for (const char* type : {"a", "b", "c", "e", "g"})
    fields.push_back(std::string("remanent_type_") + type + "_tracking_nos=0");

  // The back end's answer is stored here but never read, so its content does not change the reply.
  std::string response;  // not examined
  WebServicePost(ctx.Settings().FWebServiceHost, "/customer_connections", customers.front().customerId,
                 customers.front().authCode, fields, false, response);
  reply.SetValue("status", "OK");
}

}  // namespace qgx::gateway
