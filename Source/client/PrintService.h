// PrintService: the desktop client's own HTTP server, so that other shipping
// software can have waybills printed on this workstation: "/" answers a
// status page, "/qgx?cmd=directprint" prints the waybills of the request
// (the gateway's directprint request form). Each print job runs on the main
// thread through the print job queue, which the connection thread waits on,
// so print jobs never overlap each other or an import; the import timer is
// off while a job runs.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "client/ClientCore.h"
#include "client/ClientPrinting.h"
#include "client/PrintJobQueue.h"
#include "foundation/requests/NameValueList.h"
#include "platform/HttpServer.h"

namespace qgx::client {

class TPrintService {
 public:
  static constexpr int kMaxWaybills = 1000;

  TPrintService(TClientCore& core, TClientPrinting& printing, TPrintJobQueue& jobs);
  ~TPrintService();

  // Binds port and serves; raises platform::HttpBindError when it cannot.
  void Start(int port);
  // Takes no more print jobs, runs the queued ones (on the main thread,
  // which calls this), then waits for the connection threads and closes.
  void Stop();
  bool IsActive() const;
  int Port() const;

  // ParseDirectPrint: the waybills of the request printed; the reply list.
  // A request whose print failed is answered ERROR with the reason, and
  // leaves the template and the printer of later prints as they were. The
  // print's message boxes do not wait to be closed, so the reply goes out
  // at once. Runs on the main thread.
  void ParseDirectPrint(const NameValueList& request, NameValueList& reply);
  // One request as the server hands it over (any thread).
  void Handle(const platform::HttpRequest& request, platform::HttpResponse& response);

 private:
  TClientCore& core_;
  TClientPrinting& printing_;
  TPrintJobQueue& jobs_;
  std::unique_ptr<platform::HttpServer> server_;
};

}  // namespace qgx::client
