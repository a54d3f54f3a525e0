// Ed25519: OpenSSL EVP one-shot signing (Ed25519 hashes the message itself,
// so no digest is named).
#include "foundation/crypto/Ed25519.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

#include "foundation/base/Exception.h"
#include "foundation/crypto/Base64.h"

namespace qgx {
namespace {

// These deleters let unique_ptr release OpenSSL objects on every path, throws included.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

// Ed25519 signatures are 64 bytes; the size sets the output buffer and lets Ed25519Verify reject
// other lengths before calling OpenSSL.
constexpr std::size_t kSignatureSize = 64;

const unsigned char* Bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// Reads a PEM private key from memory; unreadable text or a key of another algorithm throws, so
// callers only ever get an Ed25519 key.
KeyPtr ReadPrivateKey(std::string_view pem) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  KeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) throw Exception("No Ed25519 private key.");
  return key;
}

// Turns the Base64 text into DER SubjectPublicKeyInfo; returns null instead of throwing so the
// checks below can simply answer false.
KeyPtr ReadPublicKey(std::string_view text) {
  const std::string der = Base64DecodeStream(text);
  const unsigned char* p = Bytes(der);
  // d2i_PUBKEY moves p past the bytes it consumed, which the next test compares with the end of
  // the buffer.
  KeyPtr key(d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())));
  // Trailing bytes after the key would mean the text is not what it claims.
  if (!key || p != Bytes(der) + der.size() || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
  return key;
}

}  // namespace

std::string Ed25519GeneratePrivateKeyPem() {
  // The new key is written as unencrypted PEM (no cipher, no passphrase) into a memory BIO.
  KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  if (!key || !bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    throw Exception("Ed25519 key generation failed.");
  }
  char* data = nullptr;
  // The BIO owns the bytes data points to; the string copies them before the BIO is freed.
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

std::string Ed25519PublicKeyText(std::string_view privateKeyPem) {
  KeyPtr key = ReadPrivateKey(privateKeyPem);
  unsigned char* der = nullptr;
  // i2d_PUBKEY allocates der itself and returns its length; it is freed with OPENSSL_free once
  // encoded.
  const int size = i2d_PUBKEY(key.get(), &der);
  if (size <= 0) throw Exception("Ed25519 public key export failed.");
  // Uses the chunked encoder; the DER of one Ed25519 public key is far below 4096 bytes, so the
  // text is a single chunk.
  std::string text =
      Base64EncodeStream(std::string_view(reinterpret_cast<const char*>(der), static_cast<std::size_t>(size)));
  OPENSSL_free(der);
  return text;
}

std::string Ed25519Sign(std::string_view privateKeyPem, std::string_view message) {
  KeyPtr key = ReadPrivateKey(privateKeyPem);
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  std::string signature(kSignatureSize, '\0');
  std::size_t size = signature.size();
  // No digest is named because Ed25519 hashes internally and is used in one-shot DigestSign form.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size, Bytes(message),
                     message.size()) != 1) {
    throw Exception("Ed25519 signing failed.");
  }
  // size comes back as the bytes actually written.
  signature.resize(size);
  return signature;
}

bool Ed25519PublicKeyIsValid(std::string_view publicKeyText) { return ReadPublicKey(publicKeyText) != nullptr; }

bool Ed25519Verify(std::string_view publicKeyText, std::string_view message, std::string_view signature) {
  KeyPtr key = ReadPublicKey(publicKeyText);
  // A wrong-length signature or unreadable key answers false without touching OpenSSL.
  if (!key || signature.size() != kSignatureSize) return false;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // Any failure in creating, initialising or verifying reads as false.
  return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
         EVP_DigestVerify(ctx.get(), Bytes(signature), signature.size(), Bytes(message), message.size()) == 1;
}

}  // namespace qgx
