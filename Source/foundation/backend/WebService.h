// WebService: the client half of the courier's back-end web service: the
// login token and the generic GET and form POST with their failure texts.
// The routines per back-end path are in BackEndQueries.h.
//
// Host is "name[:port]" without scheme, always passed in by the caller; every
// request carries login (the customer id) and token. Each call uses its own
// HTTP client, so the routines are safe on any thread at once.
//
// Failures raise qgx::Exception with the system's texts:
//   HTTP status 401                 "契客代號與授權碼驗證失敗."
//   anything else (connect, time-out, other status, a GET reply that is no
//   JSON object or reports "strStatus":"error")
//                                   "連線至 WebService 時發生錯誤，原因：" + the reason
// Connect and read time-outs are 60,000 ms each, for GET and POST alike
// (QGX_WEBSERVICE_TIMEOUT_MS in the environment overrides both; tests use it).
// The token never reaches the log.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace qgx {

inline constexpr char kWebServiceLoginFailed[] = "契客代號與授權碼驗證失敗.";
inline constexpr char kWebServiceConnectFailed[] = "連線至 WebService 時發生錯誤，原因：";

// The connect and read time-out of every back-end request: 60,000 ms, or
// QGX_WEBSERVICE_TIMEOUT_MS when that is set to a positive number.
std::chrono::milliseconds WebServiceTimeout();

// 32 lower-case hex digits: MD5 of Login followed by AuthCode (in the system
// code page; both are ASCII in practice).
std::string MakeToken(const std::string& Login, const std::string& AuthCode);

// GET "http://" Host Path "?login=" Login "&token=" token ["&" Params] and
// check the reply: it must be a JSON object with at least one member, whose
// first member is not "strStatus":"error". Params goes into the URL as given
// (the caller encodes it). Response is the raw reply; empty after a failure.
void WebServiceGet(const std::string& Host, const std::string& Path, const std::string& Login,
                   const std::string& AuthCode, const std::string& Params, std::string& Response);

// The value of every "name=value" line URL-encoded (UTF-8) in place; names
// and lines without "=" stay as they are.
void UrlEncodeValues(std::vector<std::string>& Lines);

// POST of the Fields lines as an URL-encoded form (UTF-8). With LoginInBody,
// login and token lead the form; without it they go into the URL. The reply
// is not checked. Response is the raw reply; empty after a failure.
void WebServicePost(const std::string& Host, const std::string& Path, const std::string& Login,
                    const std::string& AuthCode, const std::vector<std::string>& Fields, bool LoginInBody,
                    std::string& Response);

}  // namespace qgx
