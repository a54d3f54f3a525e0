// AesEcb: OpenSSL EVP with padding switched off.
#include "foundation/crypto/AesEcb.h"

#include <openssl/evp.h>

#include <memory>

#include "foundation/base/Exception.h"

namespace qgx {
namespace {

// Lets unique_ptr free the cipher context on every path, including the throws below.
struct CtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// The key length alone picks the cipher: 16 bytes give AES-128, 32 give AES-256, and any other
// length throws before a context is made.
const EVP_CIPHER* CipherFor(std::string_view key) {
  if (key.size() == 16) return EVP_aes_128_ecb();
  if (key.size() == 32) return EVP_aes_256_ecb();
  throw Exception("Invalid AES key size");
}

std::string Run(std::string_view key, std::string_view input, bool encrypt) {
  const EVP_CIPHER* cipher = CipherFor(key);
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr,
                                encrypt ? 1 : 0) != 1) {
    throw Exception("AES initialisation failed");
  }
  // Padding is switched off, so EVP neither adds nor strips a padding block; input must already be
  // whole 16-byte blocks.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  // 16 spare bytes give room for anything the final step could write; the string is cut to the
  // real length afterwards.
  std::string out(input.size() + 16, '\0');
  int produced = 0;
  int tail = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(ctx.get(), o, &produced, reinterpret_cast<const unsigned char*>(input.data()),
                       static_cast<int>(input.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), o + produced, &tail) != 1) {
    throw Exception("AES operation failed");
  }
  out.resize(static_cast<std::size_t>(produced + tail));
  return out;
}

}  // namespace

std::string AesEcbEncrypt(std::string_view key, std::string_view plain) {
  std::string padded(plain);
  // Rounds up to whole blocks with zero bytes: 20 bytes become 32. An empty plaintext stays empty
  // and gives an empty ciphertext.
  padded.resize((plain.size() + 15) / 16 * 16, '\0');
  return Run(key, padded, true);
}

std::string AesEcbDecrypt(std::string_view key, std::string_view cipher) {
  // Checked here because, with padding off, a partial last block would otherwise surface only as
  // the generic operation failure.
  if (cipher.size() % 16 != 0) throw Exception("Invalid buffer size for decryption");
  return Run(key, cipher, false);
}

}  // namespace qgx
