// Log texts: the escape keeps every entry on one line and loses nothing
// (reading the escapes back gives the text again); the Base64 block decodes
// to the data.
#include <openssl/evp.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/LogFunc.h"

namespace {

std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 5, "&amp;") == 0) {
      out += '&';
      i += 5;
    } else if (text.compare(i, 5, "&#xD;") == 0) {
      out += '\r';
      i += 5;
    } else if (text.compare(i, 5, "&#xA;") == 0) {
      out += '\n';
      i += 5;
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string escaped = qgx::EscapeLogText(input);
  if (escaped.find_first_of("\r\n") != std::string::npos) std::abort();
  if (Unescape(escaped) != input) std::abort();

  const std::string b64 = qgx::StreamToBase64(input);
  if (b64.size() != (size + 2) / 3 * 4) std::abort();
  std::vector<unsigned char> decoded(b64.size() + 1);
  int n = EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(b64.data()),
                          static_cast<int>(b64.size()));
  if (n < 0 || static_cast<size_t>(n) < size ||
      std::string_view(reinterpret_cast<const char*>(decoded.data()), size) != input)
    std::abort();
  return 0;
}
