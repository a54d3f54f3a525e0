/*
 * Computes the SHA-256 digest of a file as 64 lower-case hex digits through OpenSSL EVP. A Digest
 * object owns one context, is fed blocks of up to 64 KiB by Add and is read once by Hex; every
 * OpenSSL failure and every read error becomes qgx::Exception.
 */
#include "foundation/crypto/SHA256.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>

#include "foundation/base/Exception.h"

namespace qgx {
namespace {

struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

class Digest {
 public:
  Digest() : context_(EVP_MD_CTX_new()) {
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1)
      throw Exception("SHA-256 is not available.");
  }
  void Add(const char* data, std::size_t size) {
    if (EVP_DigestUpdate(context_.get(), data, size) != 1) throw Exception("SHA-256 update failed.");
  }
  std::string Hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_.get(), digest, &length) != 1) throw Exception("SHA-256 final failed.");
    static const char* hex = "0123456789abcdef";
    std::string out;
    // length is 32 for SHA-256, each byte written high nibble first, giving 64 characters.
    for (unsigned int i = 0; i < length; ++i) {
      out += hex[digest[i] >> 4];
      out += hex[digest[i] & 15];
    }
    return out;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, ContextFree> context_;
};

}  // namespace

std::string SHA256HexOfFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw Exception("Cannot read file \"" + fileName + "\".");
  Digest digest;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) digest.Add(buffer, static_cast<std::size_t>(in.gcount()));
  // bad() tells a real read error apart from the normal end of file, which sets only eof and fail.
  if (in.bad()) throw Exception("Cannot read file \"" + fileName + "\".");
  return digest.Hex();
}

}  // namespace qgx
