// httpServerCommandGet: the routing of the gateway's HTTP server, the
// command path /qgx and its dispatch, and the status page.
#include <algorithm>
#include <exception>
#include <optional>

#include "foundation/base/DateTime.h"
#include "foundation/base/Exception.h"
#include "foundation/base/FileExt.h"
#include "foundation/log/LogFunc.h"
#include "foundation/requests/NameValueList.h"
#include "gateway/base/CommandContext.h"
#include "gateway/commands/CommandProtocol.h"
#include "gateway/commands/CommandTable.h"
#include "gateway/core/QGX_SERVICE_Core.h"
#include "gateway/core/StatusPage.h"
#include "gateway/jobs/SubJobsThread.h"
#include "gateway/numbers/WaybillMask.h"
#include "platform/Text.h"

namespace qgx::gateway {

// Admits a request unless the service is stopping; StopServer waits until
// every admitted request has left.
class RequestGate {
 public:
  explicit RequestGate(TdmQGX_SERVICE_Core& core) : core_(core) {
    const platform::LockGuard lock(core_.FRequestsMutex);
    admitted_ = !core_.FStopping;
    if (admitted_) ++core_.FRequestsInFlight;
  }
  ~RequestGate() {
    if (!admitted_) return;
    const platform::LockGuard lock(core_.FRequestsMutex);
    if (--core_.FRequestsInFlight == 0) core_.FRequestsDone.notify_all();
  }
  RequestGate(const RequestGate&) = delete;
  RequestGate& operator=(const RequestGate&) = delete;
  explicit operator bool() const { return admitted_; }

 private:
  TdmQGX_SERVICE_Core& core_;
  bool admitted_ = false;
};

namespace {

// Thrown by RaiseUnidentifiedCommand to end the request after its reply is set.
struct RequestEnded {};

[[noreturn]] void RaiseUnidentifiedCommand(platform::HttpResponse& response) {
  response.statusCode = 403;
  response.statusText = "Unidentified Command.";
  response.contentType = "text/html;Charset=UTF-8";
  response.body = "Unidentified Command.";
  throw RequestEnded{};
}

// The reply lines joined by CR LF for the log, cut without building the
// whole text (a reply may echo what the request held).
std::string ReplyTextForLog(const NameValueList& reply) {
  LogTextCut cut;
  for (std::size_t i = 0; i < reply.Count(); ++i) {
    if (i > 0) cut.Append("\r\n");
    cut.Append(reply.Lines()[i]);
  }
  return cut.Text();
}

}  // namespace

void TdmQGX_SERVICE_Core::httpServerCommandGet(const platform::HttpRequest& request, platform::HttpResponse& response) {
  RequestGate gate(*this);
  if (!gate) {
    response.statusCode = 503;
    response.statusText = "Service Unavailable";
    response.contentType = "text/html;Charset=UTF-8";
    response.body = "Service Unavailable";
    return;
  }
  const std::string doc = platform::LowerCase(platform::Trim(request.Path()));
  if (RequestParamCount(request) > kMaxRequestParams) {
    // Each parameter becomes a line of its own: a request of millions of
    // tiny ones would take memory out of all proportion to its size.
    response.statusCode = 413;
    response.statusText = "Payload Too Large";
    response.contentType = "text/html;Charset=UTF-8";
    response.body = "Payload Too Large";
    LogRec("Http Response=" + response.body);
    return;
  }

  if (request.peerAddress == "127.0.0.1" && doc.starts_with("/internal/")) {
    if (FSubJobsThread) {
      if (doc == "/internal/update_from_internet") FSubJobsThread->Events().Event_ScheduleWork.SetEvent();
      if (doc == "/internal/update_local_address_db") FSubJobsThread->Events().Event_UpdateLocalAddressDB.SetEvent();
    }
    return;
  }

  std::optional<std::string> logged;  // the reply as the log shows it, when not the body itself
  try {
    if (doc != "/" && !doc.empty() && doc != "/favicon.ico" && doc != "/qgx") RaiseUnidentifiedCommand(response);
    if (doc == "/" || doc.empty()) logged = BuildStatusPage(request, response);
    if (doc == "/qgx") ProcessCommand(request, response);
  } catch (const RequestEnded&) {
  } catch (const std::exception& e) {
    response.statusCode = 500;
    response.statusText = "QGX Internal Error. " + DateTimeText(clock().Now());
    response.contentType = "text/html;Charset=UTF-8";
    response.body = response.statusText;
    logged.reset();
    LogException(e, "Http Server Error.");
  }
  LogRec("Http Response=" + CutForLog(logged ? *logged : response.body));
}

void TdmQGX_SERVICE_Core::ProcessCommand(const platform::HttpRequest& request, platform::HttpResponse& response) {
  NameValueList params;
  NameValueList reply;
  reply.Add("status=ERROR");
  ReadRequestParams(request, params);
  const CommandEntry* entry = FindCommand(params);
  if (entry == nullptr) RaiseUnidentifiedCommand(response);
  RunCommand(*entry, Context(), params, reply);
  if (reply.Values("status") != "OK")
    LogErr("Http Server Process has error message. Response=[" + ReplyTextForLog(reply) + "]");
  // The log keeps the whole text; the client learns no path of ours.
  const std::string message = reply.Values("message");
  if (!message.empty()) reply.SetValue("message", EncodeReplyMessage(FileNamesOnly(message, GetAppDir())));

  response.statusCode = 200;
  response.statusText = "OK";
  response.contentType = "text/html;Charset=UTF-8";
  response.body = reply.DelimitedText();
}

// A client decides how long its parameters are and what they hold: the log
// line is cut to a few KB, and receivers' data are masked as the setting asks.
// Neither the parameter text nor the whole comma text is built: a request
// of megabytes is read from its body as it came and logged from its start.
void TdmQGX_SERVICE_Core::ReadRequestParams(const platform::HttpRequest& request, NameValueList& params) {
  ParseRequestParams(params, request);
  LogRec("Http Request=" + MaskedCommaTextForLog(params, FSettings.FqbOBTmask_Flag));
}

int TdmQGX_SERVICE_Core::RequestsInFlight() {
  const platform::LockGuard lock(FRequestsMutex);
  return FRequestsInFlight;
}

}  // namespace qgx::gateway
