/*
 * A scriptable HTTP back end on the loopback address for tests. Every incoming request is recorded
 * under lock_, and its reply comes from a queued reply for its path, then from a responder, then
 * from a fixed reply, and otherwise a 404. A reply with a delay waits on stopping_, which the
 * destructor signals so that shutdown does not wait out the stall.
 */
#include "support/FakeBackEnd.h"

#include <algorithm>

#include "foundation/requests/URLEncodeUtils.h"
#include "platform/Text.h"

namespace qgx::test {
namespace {

// Reason phrases for the codes the tests use. Any other code gets "Status N", for example "Status
// 418".
std::string StatusText(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status " + std::to_string(status);
  }
}

}  // namespace

// Scans headers in order and returns the first match ignoring letter case, or "" when none
// matches.
std::string FakeBackEnd::Request::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (platform::SameText(key, name)) return value;
  }
  return {};
}

FakeBackEnd::FakeBackEnd() {
  platform::HttpServerOptions options;
  options.bindAddress = "127.0.0.1";
  // The handler captures this, so the server must stop before the fake's members go, which the
  // destructor does.
  server_ = std::make_unique<platform::HttpServer>(
      [this](const platform::HttpRequest& request, platform::HttpResponse& response) { Handle(request, response); },
      options);
  server_->StartOnFreePort();
}

// stopped_ is set under the lock before notifying, so a handler in wait_for either sees it in its
// predicate or is woken by the notify.
FakeBackEnd::~FakeBackEnd() {
  {
    std::lock_guard lock(lock_);
    stopped_ = true;
  }
  stopping_.notify_all();  // wakes stalled replies, so that Stop need not wait them out
  server_->Stop();
}

std::string FakeBackEnd::Host() const { return "127.0.0.1:" + std::to_string(server_->Port()); }

void FakeBackEnd::SetReply(const std::string& path, Reply reply) {
  std::lock_guard lock(lock_);
  replies_[path] = std::move(reply);
}

void FakeBackEnd::SetResponder(const std::string& path, Responder responder) {
  std::lock_guard lock(lock_);
  responders_[path] = std::move(responder);
}

void FakeBackEnd::QueueReply(const std::string& path, Reply reply) {
  std::lock_guard lock(lock_);
  queued_[path].push_back(std::move(reply));
}

std::vector<FakeBackEnd::Request> FakeBackEnd::Requests() const {
  std::lock_guard lock(lock_);
  return requests_;
}

std::vector<FakeBackEnd::Request> FakeBackEnd::RequestsTo(const std::string& path) const {
  std::lock_guard lock(lock_);
  std::vector<Request> out;
  std::copy_if(requests_.begin(), requests_.end(), std::back_inserter(out),
               [&](const Request& r) { return r.path == path; });
  return out;
}

void FakeBackEnd::ClearRequests() {
  std::lock_guard lock(lock_);
  requests_.clear();
}

// Splits on "&" and then at the first "=". For example "a=1&b" gives (a, 1) and (b, ""). A
// trailing "&" adds no empty pair, and empty text gives no pairs.
std::vector<std::pair<std::string, std::string>> FakeBackEnd::DecodeForm(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!text.empty()) {
    const auto amp = text.find('&');
    const std::string_view item = text.substr(0, amp);
    const auto eq = item.find('=');
    pairs.emplace_back(UrlDecodeAnsi(item.substr(0, eq)),
                       eq == std::string_view::npos ? std::string() : UrlDecodeAnsi(item.substr(eq + 1)));
    if (amp == std::string_view::npos) break;
    text.remove_prefix(amp + 1);
  }
  return pairs;
}

void FakeBackEnd::Handle(const platform::HttpRequest& request, platform::HttpResponse& response) {
  // This default stays when nothing is scripted for the path.
  Reply reply{404, R"({"error":"no reply scripted for this path"})"};
  Request r{request.method, request.target, request.Path(), request.Query(), request.headers, request.body};
  Responder responder;
  {
    std::lock_guard lock(lock_);
    // The request is recorded before a reply is chosen, so unscripted requests also show in
    // Requests().
    requests_.push_back(r);
    // An emptied queue falls through to the responder or the fixed reply.
    if (auto q = queued_.find(r.path); q != queued_.end() && !q->second.empty()) {
      reply = std::move(q->second.front());
      q->second.pop_front();
    } else if (auto f = responders_.find(r.path); f != responders_.end()) {
      // The responder is copied out and runs after the lock is released, so it may call SetReply
      // or Requests without deadlocking.
      responder = f->second;
    } else if (auto s = replies_.find(r.path); s != replies_.end()) {
      reply = s->second;
    }
  }
  if (responder) reply = responder(r);
  {
    std::unique_lock lock(lock_);
    // The wait ends at the delay or as soon as stopped_ is set. With no delay the handler answers
    // at once.
    if (reply.delay.count() > 0) stopping_.wait_for(lock, reply.delay, [this] { return stopped_; });
  }
  response.statusCode = reply.status;
  response.statusText = StatusText(reply.status);
  response.contentType = reply.contentType;
  response.body = reply.body;
}

}  // namespace qgx::test
