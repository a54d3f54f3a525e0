// Charset: iconv with a fresh descriptor per call (the stored XML this serves
// is rare and small), skipping what cannot be converted.
#include "platform/Charset.h"

#include <iconv.h>

#include <cerrno>

#include "platform/IconvHandle.h"
#include "platform/Text.h"

namespace qgx::platform {
namespace {

bool IsUtf8Name(std::string_view name) {
  return name == "UTF-8" || name == "utf-8" || name == "UTF8" || name == "utf8";
}

}  // namespace

std::string ConvertCharset(std::string_view text, const char* from, const char* to) {
  const IconvHandle cd(to, from);
  const bool utf8_source = IsUtf8Name(from);
  std::string out;
  out.reserve(text.size() * 2);
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char buffer[1024];
  while (in_left > 0) {
    char* out_ptr = buffer;
    std::size_t out_left = sizeof buffer;
    const std::size_t rc = iconv(cd.get(), &in, &in_left, &out_ptr, &out_left);
    out.append(buffer, static_cast<std::size_t>(out_ptr - buffer));
    if (rc != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ (undecodable or unmappable) or EINVAL (cut off at the end):
    // one "?" for the offending character, then go on after it.
    std::size_t skip = 1;
    if (utf8_source) skip = Utf8SequenceLength(static_cast<unsigned char>(*in));
    if (skip > in_left) skip = in_left;
    in += skip;
    in_left -= skip;
    out.push_back('?');
    iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
  }
  // Flush any shift state the target needs at the end.
  char* out_ptr = buffer;
  std::size_t out_left = sizeof buffer;
  iconv(cd.get(), nullptr, nullptr, &out_ptr, &out_left);
  out.append(buffer, static_cast<std::size_t>(out_ptr - buffer));
  return out;
}

}  // namespace qgx::platform
