/*
 * Makes and checks the stored form of the panel password with OpenSSL's PBKDF2-HMAC-SHA256.
 * HashPassword draws a 16-byte salt, derives 32 bytes from the normalised password and writes the
 * prefix, count, salt and digest in hex. PasswordMatches reads that layout back and derives again
 * with the stored salt and count, or compares plain stored values directly. IsPasswordHash and
 * PasswordMatches share Parse, so both accept the same strings.
 */
#include "controlpanel/PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <stdexcept>
#include <vector>

#include "platform/Text.h"

namespace qgx::controlpanel {
namespace {

constexpr std::string_view kPrefix = "pbkdf2-sha256$";
constexpr int kIterations = 200000;
// A stored hash names its own count; one far above ours is damaged (or
// planted to make every login take hours) and matches nothing.
constexpr int kMaxIterations = 10 * kIterations;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

std::string ToHex(const std::vector<unsigned char>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    // High nibble first, in lower-case digits; byte 0xA7 becomes "a7".
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

bool FromHex(std::string_view text, std::vector<unsigned char>& bytes) {
  if (text.size() % 2 != 0) return false;
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    // Parses exactly two characters. The end test rejects a pair such as "a-", where only the
    // first character parses.
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    if (ec != std::errc() || end != text.data() + i + 2) return false;
    bytes.push_back(static_cast<unsigned char>(value));
  }
  return true;
}

std::vector<unsigned char> Derive(std::string_view password, const std::vector<unsigned char>& salt, int iterations,
                                  std::size_t length) {
  std::vector<unsigned char> out(length);
  // OpenSSL returns 1 on success; any other result is raised instead of handing back the
  // zero-filled buffer.
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                        iterations, EVP_sha256(), static_cast<int>(length), out.data()) != 1)
    throw std::runtime_error("PBKDF2 failed");
  return out;
}

struct ParsedHash {
  int iterations = 0;
  std::vector<unsigned char> salt;
  std::vector<unsigned char> hash;
};

bool Parse(std::string_view stored, ParsedHash& parsed) {
  if (stored.substr(0, kPrefix.size()) != kPrefix) return false;
  stored.remove_prefix(kPrefix.size());
  // After the prefix, "200000$<32 hex>$<64 hex>" gives d1 = 6 and d2 = 39, so the salt is the
  // characters from 7 to 38 and the hash is everything after 39.
  const auto d1 = stored.find('$');
  if (d1 == std::string_view::npos) return false;
  const auto d2 = stored.find('$', d1 + 1);
  if (d2 == std::string_view::npos) return false;
  const std::string_view iter = stored.substr(0, d1);
  const auto [end, ec] = std::from_chars(iter.data(), iter.data() + iter.size(), parsed.iterations);
  if (ec != std::errc() || end != iter.data() + iter.size() || parsed.iterations < 1 ||
      parsed.iterations > kMaxIterations)
    return false;
  // Only the sizes HashPassword writes: a longer hash would make the check
  // derive (and take) as much longer as the hash is.
  const std::string_view salt = stored.substr(d1 + 1, d2 - d1 - 1);
  const std::string_view hash = stored.substr(d2 + 1);
  return salt.size() == 2 * kSaltBytes && hash.size() == 2 * kHashBytes && FromHex(salt, parsed.salt) &&
         FromHex(hash, parsed.hash);
}

}  // namespace

std::string NormalizePassword(std::string_view text) { return platform::LowerCase(platform::Trim(text)); }

std::string HashPassword(std::string_view password) {
  std::vector<unsigned char> salt(kSaltBytes);
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) throw std::runtime_error("RAND_bytes failed");
  const auto hash = Derive(NormalizePassword(password), salt, kIterations, kHashBytes);
  return std::string(kPrefix) + std::to_string(kIterations) + "$" + ToHex(salt) + "$" + ToHex(hash);
}

bool IsPasswordHash(std::string_view stored) {
  ParsedHash parsed;
  return Parse(stored, parsed);
}

bool PasswordMatches(std::string_view password, std::string_view stored) {
  const std::string normalized = NormalizePassword(password);
  // A value without the hash prefix is a plain password. It is normalised like the typed text and
  // compared byte for byte in constant time, but only once the two lengths agree.
  if (stored.substr(0, kPrefix.size()) != kPrefix) {
    const std::string plain = NormalizePassword(stored);
    // No stored password is no password anyone may type.
    if (plain.empty()) return false;
    return plain.size() == normalized.size() && CRYPTO_memcmp(plain.data(), normalized.data(), plain.size()) == 0;
  }
  ParsedHash parsed;
  if (!Parse(stored, parsed)) return false;
  // Deriving exactly the stored digest's length keeps the constant-time comparison over two
  // buffers of equal size.
  const auto derived = Derive(normalized, parsed.salt, parsed.iterations, parsed.hash.size());
  return CRYPTO_memcmp(derived.data(), parsed.hash.data(), derived.size()) == 0;
}

}  // namespace qgx::controlpanel
