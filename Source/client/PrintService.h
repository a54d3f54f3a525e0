// PrintService: the desktop client's own HTTP server, so that other shipping
// software can have waybills printed on this workstation: "/" answers a
// status page, "/qgx?cmd=directprint" prints the waybills of the request
// (the gateway's directprint request form). Each print job runs on the main
// thread through the given runner, which waits for it, so print jobs never
// overlap each other or an import.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "client/ClientCore.h"
#include "client/ClientPrinting.h"
#include "foundation/NameValueList.h"
#include "platform/HttpServer.h"

namespace qgx::client {

// Runs a job on the main thread and returns when it is done. Safe to call
// from any thread.
class TMainThreadRunner {
 public:
  virtual ~TMainThreadRunner() = default;
  virtual void RunAndWait(const std::function<void()>& job) = 0;
};

class TPrintService {
 public:
  static constexpr int kMaxWaybills = 1000;

  TPrintService(TClientCore& core, TClientPrinting& printing, TMainThreadRunner& mainThread);
  ~TPrintService();

  // Binds port and serves; raises platform::HttpBindError when it cannot.
  void Start(int port);
  void Stop();
  bool IsActive() const;
  int Port() const;

  // ParseDirectPrint: the waybills of the request printed; the reply list.
  // Runs on the main thread.
  void ParseDirectPrint(const NameValueList& request, NameValueList& reply);
  // One request as the server hands it over (any thread).
  void Handle(const platform::HttpRequest& request, platform::HttpResponse& response);

 private:
  TClientCore& core_;
  TClientPrinting& printing_;
  TMainThreadRunner& mainThread_;
  std::unique_ptr<platform::HttpServer> server_;
};

}  // namespace qgx::client
