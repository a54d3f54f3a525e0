// Feeds arbitrary bytes to the HTTP server's request reader: malformed
// request lines, headers and bodies, truncated input, pipelined requests.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/HttpServer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const qgx::platform::HttpServer server(
      [](const qgx::platform::HttpRequest& req, qgx::platform::HttpResponse& res) {
        res.statusText = req.method;
        res.body = req.Path() + "|" + req.Query() + "|" + req.Header("host") + "|" + req.body;
      },
      {.serverName = "fuzz", .maxHeaderBytes = 4096, .maxBodyBytes = 65536});
  server.ServeBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
