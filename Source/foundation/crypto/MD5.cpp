/*
 * Computes MD5 digests of a byte string, a stream or a file through OpenSSL's EVP interface, and
 * formats a digest as hex. Each call builds its own Md5 helper, which owns one EVP context, is fed
 * data through Update and is read once through Final, so calls share no state. MD5OfFile opens the
 * file in binary mode and hands it to MD5OfStream with Count 0, which measures the stream and
 * digests it from its start.
 */
#include "foundation/crypto/MD5.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "foundation/base/Exception.h"

namespace qgx {
namespace {

struct CtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// EVP_MD_CTX_free wipes the context, so no digest state outlives a call.
class Md5 {
 public:
  // Throws std::runtime_error, not qgx::Exception, when the context cannot be made or MD5 cannot
  // be set up.
  Md5() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_md5(), nullptr) != 1) {
      throw std::runtime_error("MD5 is not available");
    }
  }
  // Zero-length updates are skipped.
  void Update(const void* data, std::size_t size) {
    if (size > 0) EVP_DigestUpdate(ctx_.get(), data, size);
  }
  TMD5Digest Final() {
    TMD5Digest d{};
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx_.get(), d.data(), &len);
    return d;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, CtxFree> ctx_;
};

}  // namespace

TMD5Digest MD5OfString(std::string_view bytes) {
  Md5 md5;
  md5.Update(bytes.data(), bytes.size());
  return md5.Final();
}

TMD5Digest MD5OfStream(std::istream& stream, std::int64_t Count) {
  // Count 0 seeks to the end to learn the length, then back to the start: a 10000-byte stream
  // gives Count 10000. clear() first so an earlier eof or fail state does not block the seeks; a
  // negative tellg gives Count 0 and the digest of no bytes.
  if (Count == 0) {
    stream.clear();
    stream.seekg(0, std::ios::end);
    const auto end = stream.tellg();
    stream.seekg(0, std::ios::beg);
    Count = end < 0 ? 0 : static_cast<std::int64_t>(end);
  }
  Md5 md5;
  std::vector<char> block(8192);
  // At most 8192 bytes per pass; a read that yields nothing ends the loop, so fewer than Count
  // bytes may be digested.
  while (Count > 0) {
    const auto want =
        static_cast<std::streamsize>(std::min<std::int64_t>(Count, static_cast<std::int64_t>(block.size())));
    stream.read(block.data(), want);
    const std::streamsize got = stream.gcount();
    if (got <= 0) break;
    md5.Update(block.data(), static_cast<std::size_t>(got));
    Count -= got;
  }
  return md5.Final();
}

TMD5Digest MD5OfFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    throw Exception("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  }
  return MD5OfStream(in, 0);
}

std::string MD5DigestToHex(const TMD5Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(32);
  for (std::uint8_t b : digest) {
    // High nibble first: byte 0xA5 gives "a5".
    text += kHex[b >> 4];
    text += kHex[b & 0x0F];
  }
  return text;
}

}  // namespace qgx
