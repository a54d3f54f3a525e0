/*
 * Client side of the back-end calls. Each call hashes Login and AuthCode into the token, builds
 * the URL (and for POST the form body), and sends the request through its own HTTP client, using
 * the same timeout for connect and read. Guarded turns every failure into the two header texts and
 * leaves Response empty. Only GET replies are then checked by CheckGetReply; POST replies come
 * back as they are.
 */
#include "foundation/backend/WebService.h"

#include <cstdlib>
#include <exception>

#include "foundation/backend/JsonReply.h"
#include "foundation/base/Exception.h"
#include "foundation/crypto/MD5.h"
#include "foundation/log/LogFunc.h"
#include "foundation/requests/URLEncodeUtils.h"
#include "platform/CodePage.h"
#include "platform/HttpClient.h"
#include "platform/Text.h"

namespace qgx {
namespace {

platform::HttpClientOptions Timeouts() {
  // The environment is read again for every request, so a changed QGX_WEBSERVICE_TIMEOUT_MS takes
  // effect at the next call.
  const std::chrono::milliseconds ms = WebServiceTimeout();
  return {ms, ms};
}

// Runs one request and turns every failure into the texts of the header.
template <class Request>
void Guarded(std::string& Response, Request&& request) {
  Response.clear();
  try {
    request();
  } catch (const platform::HttpStatusError& e) {
    // The lambda may have already stored a reply before a later check rejected it. Clearing again
    // keeps a rejected reply from reaching the caller.
    Response.clear();
    // Only status 401 maps to the login text; every other status gets the connect text plus the
    // reason.
    if (e.statusCode() == 401) throw Exception(kWebServiceLoginFailed);
    throw Exception(kWebServiceConnectFailed + std::string(e.what()));
  } catch (const std::exception& e) {
    Response.clear();
    throw Exception(kWebServiceConnectFailed + std::string(e.what()));
  }
}

void CheckGetReply(const std::string& Response) {
  const auto reply = ParseJsonObject(Response);
  // An empty object {} is rejected like text that is not JSON.
  if (!reply || reply->members.empty()) throw Exception("WebService reply is not a JSON object with members.");
  const auto& [name, value] = reply->members.front();
  // Only the first member is looked at, so a "strStatus":"error" that comes later in the object
  // passes.
  if (name == "strStatus" && value.kind == TJsonNode::Kind::String && value.text == "error") {
    throw Exception(kWebServiceLoginFailed);
  }
}

}  // namespace

std::chrono::milliseconds WebServiceTimeout() {
  std::chrono::milliseconds ms(60000);
  if (const char* text = std::getenv("QGX_WEBSERVICE_TIMEOUT_MS")) {
    // Text that is not a number gives 0 from atol, and zero or negative values keep the 60,000 ms
    // default.
    const long value = std::atol(text);
    if (value > 0) ms = std::chrono::milliseconds(value);
  }
  return ms;
}

std::string MakeToken(const std::string& Login, const std::string& AuthCode) {
  // The bytes are converted to the system code page before hashing, so the digest depends on that
  // code page for characters outside ASCII.
  return MD5DigestToHex(MD5OfString(platform::Utf8ToAnsi(Login + AuthCode)));
}

void WebServiceGet(const std::string& Host, const std::string& Path, const std::string& Login,
                   const std::string& AuthCode, const std::string& Params, std::string& Response) {
  const std::string Token = MakeToken(Login, AuthCode);
  // The tail is kept apart from the token, so the logged URL can be printed without the token in
  // the middle.
  const std::string tail = Params.empty() ? std::string() : "&" + Params;
  const std::string url = "http://" + Host + Path + "?" + "login=" + Login + "&token=";
  Guarded(Response, [&] {
    LogRec("GET => " + url + tail);  // the token's value is left out
    platform::HttpClient client(Timeouts());
    Response = client.Get(url + Token + tail);
    CheckGetReply(Response);
  });
}

void UrlEncodeValues(std::vector<std::string>& Lines) {
  for (auto& line : Lines) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Only the first "=" splits a line. "a=b=c" keeps the name "a" and encodes "b=c" as its value.
    line = line.substr(0, eq) + "=" + UrlEncode(line.substr(eq + 1));
  }
}

void WebServicePost(const std::string& Host, const std::string& Path, const std::string& Login,
                    const std::string& AuthCode, const std::vector<std::string>& Fields, bool LoginInBody,
                    std::string& Response) {
  const std::string Token = MakeToken(Login, AuthCode);
  std::vector<std::string> lines;
  if (LoginInBody) {
    lines.push_back("login=" + Login);
    lines.push_back("token=" + Token);
  }
  lines.insert(lines.end(), Fields.begin(), Fields.end());
  UrlEncodeValues(lines);

  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  // Lines are joined with CR LF and trimmed, then each CR LF becomes "&". Lines "a=1" and "b=2"
  // give "a=1&b=2".
  std::string body = platform::Trim(text);
  for (std::size_t at = body.find("\r\n"); at != std::string::npos; at = body.find("\r\n", at + 1)) {
    body.replace(at, 2, "&");
  }

  std::string url = "http://" + Host + Path;
  // In this case the token goes into the query unencoded, and login goes in as given.
  if (!LoginInBody) url += "?login=" + Login + "&token=" + Token;
  Guarded(Response, [&] {
    platform::HttpClient client(Timeouts());
    Response = client.Post(url, body, "application/x-www-form-urlencoded");
  });
}

}  // namespace qgx
