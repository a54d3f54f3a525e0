/*
 * Turns the bytes a connection reads into a request and builds the replies it writes. Feed drives
 * Beast's parser over the connection's buffer and sorts the outcome into a Step that the caller
 * acts on. NewParser sets the limits that Feed's errors come from, and ToRequest empties the
 * parser, so each request needs a fresh one. Answer runs the handler, and SimpleResponse builds
 * the refusals that close the connection.
 */
#include "platform/HttpServerMessages.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/Text.h"

namespace qgx::platform::http_server {

namespace http = boost::beast::http;
using boost::system::error_code;

namespace {

// Feed answers these limit errors with 413 and every other parse error with 400.
bool IsLimitError(const error_code& ec) {
  return ec == http::error::header_limit || ec == http::error::body_limit || ec == http::error::buffer_overflow;
}

// Whether the head's transfer codings, if it names any, end in chunked: a
// body in any other coding has no length the server could read it by (a
// Content-Length beside it would be taken by one reader and not another).
bool CodingsEndInChunked(const Parser& parser) {
  // last ends as the final non-empty coding over all Transfer-Encoding fields: "gzip, chunked"
  // gives chunked (accepted), and "chunked, gzip" gives gzip (rejected).
  std::string_view last;
  bool any = false;
  for (const auto& field : parser.get()) {
    if (field.name() != http::field::transfer_encoding) continue;
    any = true;
    const std::string_view value(field.value().data(), field.value().size());
    std::size_t from = 0;
    // The <= takes the text after the last comma too; the clamped comma then sets from one past
    // the end, which ends the loop.
    while (from <= value.size()) {
      const std::size_t comma = std::min(value.find(',', from), value.size());
      std::string_view coding = value.substr(from, comma - from);
      coding = coding.substr(0, coding.find(';'));
      while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t')) coding.remove_prefix(1);
      while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t')) coding.remove_suffix(1);
      // Empty items are skipped, so "chunked," still ends in chunked.
      if (!coding.empty()) last = coding;
      from = comma + 1;
    }
  }
  return !any || SameText(last, "chunked");
}

}  // namespace

Step Feed(Parser& parser, boost::beast::flat_buffer& buffer, std::size_t bufferMax) noexcept {
  try {
    for (;;) {
      if (parser.is_done()) return Step::Done;
      const bool hadHead = parser.is_header_done();
      error_code ec;
      // Bytes the parser took are dropped at once, so only unparsed bytes stay in the buffer.
      const std::size_t used = parser.put(buffer.data(), ec);
      buffer.consume(used);
      // need_more only asks for bytes; any other error ends the request.
      if (ec && ec != http::error::need_more) return IsLimitError(ec) ? Step::TooLarge : Step::Malformed;
      // Checked once, as the head completes, before any body byte is parsed.
      if (!hadHead && parser.is_header_done() && !CodingsEndInChunked(parser)) return Step::Malformed;
      if (parser.is_done()) return Step::Done;
      if (!hadHead && parser.is_header_done()) return Step::Head;
      // Nothing more can be taken now, and a buffer that already holds bufferMax bytes cannot fit
      // the unfinished piece. With bufferMax 8192 and 8192 unparsed bytes of a head, the result is
      // TooLarge, not More.
      if (ec || used == 0) return buffer.size() >= bufferMax ? Step::TooLarge : Step::More;
    }
  } catch (...) {
    // A throw while parsing, such as length_error, counts as too large.
    return Step::TooLarge;
  }
}

std::unique_ptr<Parser> NewParser(const HttpServerOptions& options) {
  auto parser = std::make_unique<Parser>();
  // header_limit takes 32 bits, so larger settings are clamped.
  parser->header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(options.maxHeaderBytes, UINT32_MAX)));
  parser->body_limit(options.maxBodyBytes);
  return parser;
}

bool ExpectsContinue(const Parser& parser) {
  const auto expect = parser.get()[http::field::expect];
  return SameText(std::string_view(expect.data(), expect.size()), "100-continue");
}

std::size_t RequestBytes(const HttpRequest& request) {
  std::size_t bytes = request.method.size() + request.target.size() + request.body.size();
  for (const auto& [name, value] : request.headers) bytes += name.size() + value.size();
  return bytes;
}

HttpRequest ToRequest(Parser& parser, const std::string& peerAddress, std::uint16_t peerPort) {
  // release moves the message out of the parser, which holds no request after this.
  auto req = parser.release();
  HttpRequest request;
  request.method = std::string(req.method_string());
  request.target = std::string(req.target());
  request.version = static_cast<int>(req.version());
  for (const auto& field : req)
    request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  request.body = std::move(req.body());
  request.peerAddress = peerAddress;
  request.peerPort = peerPort;
  return request;
}

Response SimpleResponse(const HttpServerOptions& options, http::status status) {
  Response res{status, 11};
  if (!options.serverName.empty()) res.set(http::field::server, options.serverName);
  res.set(http::field::content_type, "text/plain");
  res.body() = std::string(http::obsolete_reason(status));
  res.keep_alive(false);
  res.prepare_payload();
  return res;
}

Response Answer(const HttpHandler& handler, const HttpServerOptions& options, const HttpRequest& request,
                bool keepAlive) {
  HttpResponse response;
  try {
    handler(request, response);
  } catch (...) {
    // Whatever the handler set before it threw is replaced.
    response = HttpResponse{500, "Internal Server Error", "text/plain", {}, "Internal Server Error"};
  }
  Response res;
  res.version(static_cast<unsigned>(request.version));
  res.result(static_cast<unsigned>(response.statusCode));
  res.reason(response.statusText);
  if (!options.serverName.empty()) res.set(http::field::server, options.serverName);
  if (!response.contentType.empty()) res.set(http::field::content_type, response.contentType);
  // insert, not set: a header the handler names twice is sent twice.
  for (const auto& [name, value] : response.headers) res.insert(name, value);
  res.body() = std::move(response.body);
  res.keep_alive(keepAlive);
  res.prepare_payload();
  // A reply to HEAD says how long its body would be and sends none.
  if (request.method == "HEAD") {
    // prepare_payload has already counted the full body, so a 12-byte body goes out as
    // Content-Length: 12 with no bytes.
    const std::size_t length = res.body().size();
    res.body().clear();
    res.content_length(length);
  }
  return res;
}

}  // namespace qgx::platform::http_server
