// FakeBackEnd: the courier's back-end web service as the tests need it. An
// HTTP server of ours on 127.0.0.1 (a port the system picks) that answers
// every path with the reply scripted for it, records each request, and can
// fail (any status), stall (a delay before the reply) or answer wrongly (any
// body, bad JSON included). A path without a script answers 404.
//
// Scripting and reading the record are safe while requests arrive.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/HttpServer.h"

namespace qgx::test {

class FakeBackEnd {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::chrono::milliseconds delay{0};  // stall before answering
  };

  struct Request {
    std::string method;
    std::string target;  // as sent, with the query
    std::string path;    // before "?"
    std::string query;   // after "?"
    platform::HttpHeaders headers;
    std::string body;
    // The first header of that name, without letter case; "" when absent.
    std::string Header(std::string_view name) const;
  };

  FakeBackEnd();
  ~FakeBackEnd();
  FakeBackEnd(const FakeBackEnd&) = delete;
  FakeBackEnd& operator=(const FakeBackEnd&) = delete;

  // "127.0.0.1:<port>", the form the settings give a back-end host.
  std::string Host() const;

  // Every request to path (before "?") gets reply, unless one is queued.
  void SetReply(const std::string& path, Reply reply);
  // The next request to path gets reply; queued replies go first, in order.
  void QueueReply(const std::string& path, Reply reply);
  // Every request to path gets what responder answers for it, unless a
  // reply is queued (the responder runs outside the fake's lock).
  using Responder = std::function<Reply(const Request&)>;
  void SetResponder(const std::string& path, Responder responder);
  // Shorthands: a 200 JSON reply with this body.
  void SetJson(const std::string& path, std::string body) { SetReply(path, Reply{200, std::move(body)}); }

  std::vector<Request> Requests() const;
  std::vector<Request> RequestsTo(const std::string& path) const;
  void ClearRequests();

  // The name=value pairs of a query or form body, each side percent-decoded
  // ("+" as blank), in order.
  static std::vector<std::pair<std::string, std::string>> DecodeForm(std::string_view text);

 private:
  void Handle(const platform::HttpRequest& request, platform::HttpResponse& response);

  mutable std::mutex lock_;
  std::condition_variable stopping_;
  bool stopped_ = false;
  std::map<std::string, Reply> replies_;
  std::map<std::string, Responder> responders_;
  std::map<std::string, std::deque<Reply>> queued_;
  std::vector<Request> requests_;
  std::unique_ptr<platform::HttpServer> server_;
};

}  // namespace qgx::test
