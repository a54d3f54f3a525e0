#include "client/PrintService.h"

#include "client/DateText.h"
#include "foundation/requests/RequestParams.h"
#include "foundation/requests/URLEncodeUtils.h"
#include "foundation/waybill/DirectPrintKeys.h"
#include "platform/ScopeExit.h"
#include "platform/Text.h"

namespace qgx::client {
namespace {

constexpr char kReplyType[] = "text/html;Charset=UTF-8";

const char* const kStatusPage =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\r\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"zh-tw\" lang=\"zh-tw\">\r\n"
    "<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\r\n"
    "<title>Quoba Gateway System Service</title>\r\n"
    "<style type=\"text/css\">\r\n"
    "body{margin:0;color:black;font-size:10pt;font-family:微軟正黑體,Arial}\r\n"
    ".title{font-size:18pt;font-weight:bolder;padding:30px}\r\n"
    "</style>\r\n</head>\r\n<body>\r\n"
    "<table width=\"100%\"><tr><td align=\"center\"><div class=\"title\">Quoba Gateway System Print Service</div>"
    "</td></tr></table>\r\n</body>\r\n</html>\r\n";

}  // namespace

TPrintService::TPrintService(TClientCore& core, TClientPrinting& printing, TPrintJobQueue& jobs)
    : core_(core), printing_(printing), jobs_(jobs) {}

TPrintService::~TPrintService() { Stop(); }

void TPrintService::Start(int port) {
  jobs_.Open();
  server_ = std::make_unique<platform::HttpServer>(
      [this](const platform::HttpRequest& request, platform::HttpResponse& response) { Handle(request, response); },
      platform::HttpServerOptions{.serverName = "Quoba Gateway System"});
  server_->Start(port);
}

void TPrintService::Stop() {
  // The connection threads may wait for the main thread, which is here: the
  // queue lets them go before the server waits for them.
  jobs_.Close();
  if (server_) server_->Stop();
  server_.reset();
}

bool TPrintService::IsActive() const { return server_ && server_->IsActive(); }
int TPrintService::Port() const { return server_ ? server_->Port() : 0; }

void TPrintService::ParseDirectPrint(const NameValueList& request, NameValueList& reply) {
  reply.SetValue("status", "ERROR");
  reply.Add("message=");
  core_.AddWatchAction("開始解析收到資料 ", "...");
  // No import tick may run inside a job (its message boxes run the loop).
  const TImportTimerPause timerOff(core_.Timer());
  try {
    // The request's waybills, freed when it has been answered.
    TWayBillPageList list;
    for (int i = 1; i <= kMaxWaybills; ++i) {
      const std::string n = std::to_string(i);
      if (request.Values("tracking_number_" + n).empty()) break;
      auto page = std::make_unique<TWayBillPage>();
      for (const TDirectPrintKey& key : DirectPrintKeys())
        SetDirectPrintField(*page, key, request.Values(key.prefix + n));
      core_.AddWatchAction("收到託運單 ", page->tracking_number());
      list.Add(std::move(page));
    }
    if (list.Count() > 0) {
      core_.string_FileVersion = request.Values("Version");
      core_.address_db_version = request.Values("db_version");
      // The request's template and printer stay for later prints only when
      // they printed: a request that failed changes nothing for the import.
      platform::ScopeExit restoreSettings(
          [this, reportName = core_.strReportName, printer = core_.Active().Export_Printer] {
            core_.strReportName = reportName;
            core_.MutableActive().Export_Printer = printer;
          });
      core_.strReportName = request.Values("paper");
      core_.MutableActive().Export_Printer = request.Values("printer");
      (void)request.Values("directprint");  // read, without effect: the service always prints
      const TPrintOutcome outcome = printing_.Print(list);
      // The reply does not wait for the clerk to close a box.
      for (const std::string& message : outcome.messages) core_.Dialogs().ShowNotice(message, "Rivo_Lumo");
      // A print that did not happen is a failure, as the gateway answers it,
      // and the reply says why.
      if (!outcome.printed) {
        reply.SetValue("message", EncodeReplyMessage(outcome.failure));
        return;
      }
      restoreSettings.Dismiss();
    }
    reply.SetValue("status", "OK");
  } catch (const std::exception&) {
    // The reply stays ERROR with an empty message.
  }
}

void TPrintService::Handle(const platform::HttpRequest& request, platform::HttpResponse& response) {
  try {
    const std::string path = platform::LowerCase(platform::Trim(request.Path()));
    if (path.empty() || path == "/") {
      response.contentType = "text/html; charset=utf-8";
      response.body = kStatusPage;
      return;
    }
    if (path == "/favicon.ico") return;
    auto unidentified = [&] {
      response.statusCode = 403;
      response.statusText = "Unidentified Command.";
      response.contentType = kReplyType;
      response.body = "Unidentified Command.";
    };
    if (path != "/qgx") return unidentified();
    NameValueList params;
    ParseRequestParams(params, request);
    const std::string cmd = platform::LowerCase(platform::Trim(params.Values("cmd")));
    NameValueList reply;
    if (cmd == "directprint") {
      // A job the stopping service no longer runs fails as a print does.
      if (!jobs_.RunAndWait([&] { ParseDirectPrint(params, reply); })) {
        reply.Add("status=ERROR");
        reply.Add("message=");
      }
    } else if (cmd == "query_qgx_info" || cmd == "qgxp") {
      reply.Add("status=ERROR");
      reply.Add("message=");
    } else {
      return unidentified();
    }
    response.contentType = kReplyType;
    response.body = reply.DelimitedText('&');
  } catch (const std::exception&) {
    response.statusCode = 500;
    response.statusText = "QGX Internal Error. " + FormatDateTime("yyyy-MM-dd HH:mm:ss", core_.Clock().Now());
    response.contentType = kReplyType;
    response.headers.clear();
    response.body = response.statusText;
  }
}

}  // namespace qgx::client
