// libcurl stays in this file. The read time-out is curl's low-speed limit
// (fewer than lowSpeedBytesPerSecond a second over the time-out fails the
// transfer), which covers the wait for the reply as well as a stalled body.
#include "platform/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace qgx::platform {
namespace {

// call_once makes concurrent first constructions wait until curl_global_init has finished, and
// runs it once per process.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Filled by OnBody during one Perform; limit comes from options_.maxBodyBytes.
struct BodySink {
  std::string body;
  std::size_t limit = 0;  // 0: any size
  bool overflow = false;
};

// Returning less than was offered makes curl fail the transfer.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const std::size_t n = size * count;
  // Example: limit 1000, 900 bytes held, a 200-byte chunk arrives: 1100 > 1000, so overflow is
  // flagged and 0 returned, failing the transfer.
  if (sink->limit != 0 && sink->body.size() + n > sink->limit) {
    sink->overflow = true;
    return 0;
  }
  sink->body.append(data, n);
  return n;
}

// Keeps the last status line seen ("HTTP/1.1 200 OK"), without its line end.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  std::string_view line(data, size * count);
  // An interim reply's status line is overwritten by a later one, so the last reply's line is
  // kept.
  if (line.starts_with("HTTP/")) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    *static_cast<std::string*>(user) = std::string(line);
  }
  return size * count;
}

// The stop event of the innermost ScopedTransferAbort of this thread.
thread_local const TEvent* tAbortEvent = nullptr;

// Called by libcurl during a transfer, at least about once a second also
// while nothing arrives; a non-zero answer aborts the transfer.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const TEvent*>(user)->IsSet() ? 1 : 0;
}

struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

// Saves the enclosing scope's event and restores it on destruction, so nested scopes form a
// per-thread stack.
ScopedTransferAbort::ScopedTransferAbort(const TEvent& stop) : previous_(tAbortEvent) { tAbortEvent = &stop; }
ScopedTransferAbort::~ScopedTransferAbort() { tAbortEvent = previous_; }

struct HttpClient::Handle {
  CURL* curl = nullptr;
  ~Handle() {
    if (curl) curl_easy_cleanup(curl);
  }
};

HttpClient::HttpClient(HttpClientOptions options) : handle_(std::make_unique<Handle>()), options_(options) {
  GlobalInit();
  handle_->curl = curl_easy_init();
  // Handle's destructor skips cleanup when curl is null, so this throw leaves nothing to release.
  if (!handle_->curl) throw HttpClientError("HTTP client could not be created");
}

HttpClient::~HttpClient() = default;

std::string HttpClient::Get(const std::string& url) { return Perform(url, nullptr, {}); }

std::string HttpClient::Post(const std::string& url, std::string_view body, const std::string& contentType) {
  return Perform(url, &body, contentType);
}

std::string HttpClient::Perform(const std::string& url, const std::string_view* body, const std::string& contentType) {
  CURL* c = handle_->curl;
  // The handle is reused for every call; reset drops the previous request's options, which are all
  // set again below.
  curl_easy_reset(c);
  BodySink sink;
  sink.limit = options_.maxBodyBytes;
  std::string statusLine;
  char error[CURL_ERROR_SIZE] = {0};
  // Rounds up to whole seconds, at least 1. Example: 2500 ms gives (2500+999)/1000 = 3; 0 ms gives
  // 0, raised to 1.
  const long readSeconds = std::max<long>(1, static_cast<long>((options_.readTimeout.count() + 999) / 1000));

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  // An empty proxy string makes libcurl use no proxy, even one named in the environment.
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  // Keeps libcurl from using signals for its time-outs, which matters with several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeout.count()));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, options_.lowSpeedBytesPerSecond));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, readSeconds);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.totalTimeout.count()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  if (options_.totalTimeout.count() > 0)
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.totalTimeout.count()));
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &statusLine);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  // Read once per call; an event already set fails the call before any connection is tried.
  const TEvent* abort = tAbortEvent;
  if (abort != nullptr) {
    if (abort->IsSet()) throw HttpTransferAborted();
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    // libcurl's user pointer is not const; OnProgress only reads the event.
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<TEvent*>(abort));
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }

  std::unique_ptr<curl_slist, SlistFree> headers;
  if (body != nullptr) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    // No "Expect: 100-continue": the body goes at once.
    curl_slist* list = curl_slist_append(nullptr, "Expect:");
    if (!contentType.empty()) list = curl_slist_append(list, ("Content-Type: " + contentType).c_str());
    // The list must live until curl_easy_perform returns; the unique_ptr frees it when Perform
    // leaves, normally or by a throw.
    headers.reset(list);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  }

  const CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) {
    // Checked first, because OnBody's 0 makes curl report a write error, not the size limit.
    if (sink.overflow) throw HttpClientError("Reply larger than " + std::to_string(sink.limit) + " bytes.");
    if (rc == CURLE_ABORTED_BY_CALLBACK) throw HttpTransferAborted();
    const std::string reason = error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(rc));
    if (rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_RESOLVE_PROXY || rc == CURLE_COULDNT_CONNECT)
      throw HttpNotConnected(reason);
    if (rc == CURLE_OPERATION_TIMEDOUT) {
      // A time-out after the connection was made, or once a status line came, is a read time-out;
      // otherwise the connect phase ran out.
      curl_off_t connected = 0;
      curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connected);
      if (connected > 0 || !statusLine.empty()) throw HttpClientError("Read timed out.");
      throw HttpNotConnected("Connect timed out.");
    }
    throw HttpClientError(reason);
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // Any status outside 200–299 throws, carrying the status line (or "HTTP <code>" when none was
  // seen) and the body received.
  if (status < 200 || status > 299) {
    throw HttpStatusError(static_cast<int>(status), statusLine.empty() ? "HTTP " + std::to_string(status) : statusLine,
                          std::move(sink.body));
  }
  return std::move(sink.body);
}

}  // namespace qgx::platform
