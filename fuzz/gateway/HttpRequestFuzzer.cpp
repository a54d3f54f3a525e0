// Feeds arbitrary bytes to the HTTP server's request reader: malformed
// request lines, headers and bodies, chunked bodies with extensions and
// trailers, truncated input, pipelined requests. A byte 0x01 followed by a
// count n repeats the byte before it n * 1024 times, so that the fuzzer
// reaches values of tens of kilobytes (a trailer field of 64 KiB ends in
// Beast's field store) from short inputs. Two servers read each input: one
// with small limits, and one whose head limit lets such fields through to
// the store. Run with -dict=http.dict (beside this file) to find the
// chunked syntax sooner.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/HttpServer.h"

namespace {

std::string Expand(std::string_view input) {
  std::string out;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '\x01' && i + 1 < input.size() && !out.empty()) {
      out.append(static_cast<unsigned char>(input[++i]) * std::size_t{1024}, out.back());
    } else {
      out += input[i];
    }
  }
  return out;
}

void Echo(const qgx::platform::HttpRequest& req, qgx::platform::HttpResponse& res) {
  res.statusText = req.method;
  res.body = req.Path() + "|" + req.Query() + "|" + req.Header("host") + "|" + req.body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const qgx::platform::HttpServer small(Echo,
                                               {.serverName = "fuzz", .maxHeaderBytes = 4096, .maxBodyBytes = 65536});
  static const qgx::platform::HttpServer wide(
      Echo, {.serverName = "fuzz", .maxHeaderBytes = 256 * 1024, .maxBodyBytes = 1024 * 1024});
  const std::string input = Expand(std::string_view(reinterpret_cast<const char*>(data), size));
  small.ServeBytes(input);
  wide.ServeBytes(input);
  return 0;
}
