// HttpClient: plain HTTP requests to the courier's back end, on libcurl.
//
// Each request connects afresh, follows no redirect and uses no proxy. The
// connect time-out bounds the connection set-up; the read time-out bounds
// every wait for the peer once connected (a peer that sends nothing for that
// long fails the request). A reply whose status is not 2xx fails with
// HttpStatusError; a request that never reached the peer (the name did not
// resolve, the connection was refused or not made in time) with
// HttpNotConnected; every other failure (a time-out once connected, a broken
// connection) with HttpClientError carrying a readable reason. Two optional
// limits bound a whole request: its total time and the size of the reply
// body; either one exceeded fails the request with HttpClientError.
//
// An HttpClient must not be used by two threads at once; separate clients
// are independent.
//
// A thread that must be able to stop in the middle of a transfer (the
// gateway's job thread during a long download) holds a ScopedTransferAbort:
// every transfer that thread makes is aborted within about a second once the
// guard's event is set, and fails with HttpTransferAborted.
#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Event.h"

namespace qgx::platform {

class HttpClientError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// what() is the status line as received, e.g. "HTTP/1.1 500 Internal Server Error".
class HttpStatusError : public HttpClientError {
 public:
  HttpStatusError(int statusCode, const std::string& statusLine, std::string body)
      : HttpClientError(statusLine), statusCode_(statusCode), body_(std::move(body)) {}
  int statusCode() const { return statusCode_; }
  const std::string& body() const { return body_; }

 private:
  int statusCode_;
  std::string body_;
};

// No connection was made, so nothing of the request reached the peer.
class HttpNotConnected : public HttpClientError {
 public:
  using HttpClientError::HttpClientError;
};

// A transfer ended because the calling thread was told to stop.
class HttpTransferAborted : public HttpClientError {
 public:
  HttpTransferAborted() : HttpClientError("Transfer aborted: the thread is stopping.") {}
};

// While it lives, transfers on the constructing thread end once stop is set.
// REQUIRES: stop outlives the guard; guards nest (the inner one counts).
class ScopedTransferAbort {
 public:
  explicit ScopedTransferAbort(const TEvent& stop);
  ~ScopedTransferAbort();
  ScopedTransferAbort(const ScopedTransferAbort&) = delete;
  ScopedTransferAbort& operator=(const ScopedTransferAbort&) = delete;

 private:
  const TEvent* previous_;
};

struct HttpClientOptions {
  std::chrono::milliseconds connectTimeout{60000};
  // A transfer slower than lowSpeedBytesPerSecond for readTimeout fails; with
  // the default of 1 that is a peer that sends nothing for that long.
  std::chrono::milliseconds readTimeout{60000};
  long lowSpeedBytesPerSecond = 1;
  // The whole request, connect to last byte; 0: no limit beyond the two above.
  std::chrono::milliseconds totalTimeout{0};
  // The largest reply body taken; 0: any size.
  std::size_t maxBodyBytes = 0;
};

class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The reply body of a GET of url ("http://host[:port]/path?query").
  std::string Get(const std::string& url);
  // The reply body of a POST of body with the given Content-Type.
  std::string Post(const std::string& url, std::string_view body, const std::string& contentType);

 private:
  std::string Perform(const std::string& url, const std::string_view* body, const std::string& contentType);

  struct Handle;
  std::unique_ptr<Handle> handle_;
  HttpClientOptions options_;
};

}  // namespace qgx::platform
