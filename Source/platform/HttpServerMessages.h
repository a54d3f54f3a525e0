// HttpServerMessages: how the HTTP server reads a request through Boost.Beast's
// parser and builds its replies, shared by its connections and by
// ServeBytes. Part of HttpServer's implementation: only its own files
// include this header.
#pragma once

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/HttpServer.h"

namespace qgx::platform::http_server {

using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;
using Response = boost::beast::http::response<boost::beast::http::string_body>;

// One read from a socket at most.
constexpr std::size_t kReadPiece = 32 * 1024;
// A request counts this many times its bytes while its handler runs: the
// handler's parameter list, or whatever it makes of the body, takes about
// as much again.
constexpr std::size_t kHandlerShare = 2;

// What the parser needs next after it was fed what the buffer holds.
enum class Step {
  More,       // more bytes
  Head,       // the head has just been parsed: the body follows
  Done,       // the request is complete
  TooLarge,   // 413: a limit was passed
  Malformed,  // 400
};

// Feeds the parser what the buffer holds and consumes what it took. A head,
// chunk line or trailer that does not fit into bufferMax is too large, as is
// any field Beast's store refuses (it throws std::length_error from 64 KiB).
Step Feed(Parser& parser, boost::beast::flat_buffer& buffer, std::size_t bufferMax) noexcept;

std::unique_ptr<Parser> NewParser(const HttpServerOptions& options);

bool ExpectsContinue(const Parser& parser);

// The bytes of a request as its handler gets it: what the budget counts for
// it (kHandlerShare times) while the handler runs.
std::size_t RequestBytes(const HttpRequest& request);

HttpRequest ToRequest(Parser& parser, const std::string& peerAddress, std::uint16_t peerPort);

// status with its reason as a plain-text body; the connection closes after it.
Response SimpleResponse(const HttpServerOptions& options, boost::beast::http::status status);

// Runs the handler; a handler that throws gives 500.
Response Answer(const HttpHandler& handler, const HttpServerOptions& options, const HttpRequest& request,
                bool keepAlive);

}  // namespace qgx::platform::http_server
