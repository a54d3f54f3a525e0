// RsaScheme: OpenSSL BIGNUM arithmetic; the block scheme works on texts of
// binary digits, which keeps it readable and is fast enough for session texts.
#include "foundation/crypto/RsaScheme.h"

#include <openssl/bn.h>
#include <openssl/rand.h>

#include <functional>
#include <memory>
#include <vector>

#include "foundation/base/Exception.h"
#include "foundation/crypto/Base64.h"

namespace qgx {
namespace {

// Deleters so BIGNUMs and contexts are freed on every path, throws included.
struct BnFree {
  void operator()(BIGNUM* bn) const { BN_free(bn); }
};
struct CtxFree {
  void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using Ctx = std::unique_ptr<BN_CTX, CtxFree>;

// Allocation failure becomes qgx::Exception.
Bn NewBn() {
  Bn bn(BN_new());
  if (!bn) throw Exception("Out of memory");
  return bn;
}

Ctx NewCtx() {
  Ctx ctx(BN_CTX_new());
  if (!ctx) throw Exception("Out of memory");
  return ctx;
}

// OpenSSL BN calls return 1 on success; any other value throws.
void Check(int ok) {
  if (ok != 1) throw Exception("RSA arithmetic failed");
}

// Reads the bytes as an unsigned big-endian number; an empty string gives zero.
Bn FromBytes(std::string_view bytes) {
  Bn bn(BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), nullptr));
  if (!bn) throw Exception("Out of memory");
  return bn;
}

// Magnitude only, big-endian, no leading zero bytes; zero gives an empty string.
std::string ToBytes(const BIGNUM* bn) {
  std::string out(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

// BN_dec2bn returns how many characters it parsed; 0 means no number was read.
Bn FromDecimal(const std::string& digits) {
  BIGNUM* raw = nullptr;
  if (BN_dec2bn(&raw, digits.c_str()) == 0) throw Exception("RSA arithmetic failed");
  return Bn(raw);
}

// The binary digits of a number, "0" for zero.
std::string ToBits(const BIGNUM* bn) {
  const int bits = BN_num_bits(bn);
  if (bits == 0) return "0";
  std::string out;
  out.reserve(static_cast<std::size_t>(bits));
  for (int i = bits - 1; i >= 0; --i) out.push_back(BN_is_bit_set(bn, i) ? '1' : '0');
  return out;
}

// Right-aligns the bits in whole bytes: "101" gets 5 leading zero bits and becomes the byte 0x05.
Bn FromBits(std::string_view bits) {
  std::string bytes((bits.size() + 7) / 8, '\0');
  const std::size_t lead = bytes.size() * 8 - bits.size();
  for (std::size_t i = 0; i < bits.size(); ++i) {
    if (bits[i] == '1') {
      const std::size_t pos = i + lead;
      bytes[pos / 8] = static_cast<char>(bytes[pos / 8] | (0x80 >> (pos % 8)));
    }
  }
  return FromBytes(bytes);
}

// Prefixes zeros up to a multiple of the given width: "101" with multiple 4 gives "0101".
std::string PadLeft(std::string bits, std::size_t multiple) {
  const std::size_t rest = bits.size() % multiple;
  if (rest != 0) bits.insert(0, multiple - rest, '0');
  return bits;
}

std::string BytesToBits(std::string_view bytes) {
  std::string bits;
  bits.reserve(bytes.size() * 8);
  for (unsigned char c : bytes) {
    for (int i = 7; i >= 0; --i) bits.push_back(((c >> i) & 1) ? '1' : '0');
  }
  return bits;
}

// Leading zeros removed (one digit stays), zeros prefixed to whole bytes.
std::string BitsToBytes(std::string bits) {
  // Example: "000101" loses its leading zeros to "101", is padded to "00000101" and packs to 0x05;
  // an all-zero text keeps one "0" and gives one zero byte.
  const std::size_t first = bits.find('1');
  bits.erase(0, first == std::string::npos ? bits.size() - 1 : first);
  bits = PadLeft(std::move(bits), 8);
  std::string out(bits.size() / 8, '\0');
  for (std::size_t i = 0; i < bits.size(); ++i) {
    if (bits[i] == '1') out[i / 8] = static_cast<char>(out[i / 8] | (0x80 >> (i % 8)));
  }
  return out;
}

// Splits the magnitude into 31-bit words, least significant first, each stored as 4 little-endian
// bytes after one count byte. Example: 2^31 gives words 0 and 1, so the bytes are 02, then 00 00
// 00 00, then 01 00 00 00. Zero gives count 0 and no words.
void AppendNumber(std::string& out, const BIGNUM* value) {
  std::vector<std::uint32_t> words;
  Bn rest(BN_dup(value));
  if (!rest) throw Exception("Out of memory");
  while (!BN_is_zero(rest.get())) {
    Bn low(BN_dup(rest.get()));
    if (!low) throw Exception("Out of memory");
    BN_mask_bits(low.get(), 31);
    words.push_back(static_cast<std::uint32_t>(BN_get_word(low.get())));
    Check(BN_rshift(rest.get(), rest.get(), 31));
  }
  // The count must fit a signed byte that ReadNumber reads back as positive; 127 words hold 3937
  // bits.
  if (words.size() > 127) throw Exception("RSA key too long");
  out.push_back(static_cast<char>(words.size()));
  for (std::uint32_t w : words) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((w >> (8 * i)) & 0xFF));
  }
}

Bn ReadNumber(std::string_view data, std::size_t& pos) {
  if (pos >= data.size()) throw Exception("Invalid RSA key text");
  // A negative count byte marks a negative number; its absolute value is the word count.
  const int count = static_cast<signed char>(data[pos++]);
  const std::size_t words = static_cast<std::size_t>(count < 0 ? -count : count);
  // Dividing the remaining length avoids overflow and rejects texts too short for the declared
  // words.
  if ((data.size() - pos) / 4 < words) throw Exception("Invalid RSA key text");
  Bn value = NewBn();
  // Walks the words from most significant down, shifting by 31 each time, which rebuilds what
  // AppendNumber split.
  for (std::size_t k = words; k-- > 0;) {
    std::uint32_t w = 0;
    for (int i = 0; i < 4; ++i)
      w |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[pos + 4 * k + i])) << (8 * i);
    Check(BN_lshift(value.get(), value.get(), 31));
    Check(BN_add_word(value.get(), w));
  }
  pos += 4 * words;
  BN_set_negative(value.get(), count < 0 ? 1 : 0);
  return value;
}

struct KeyPair {
  Bn exponent;
  Bn modulus;
};

KeyPair ParseKey(std::string_view text) {
  const std::string data = Base64DecodeStream(text);
  std::size_t pos = 0;
  // Exponent first, modulus second; at least two modulus bits keep the block width k - 1 of the
  // block code at 1 or more.
  KeyPair key{ReadNumber(data, pos), ReadNumber(data, pos)};
  if (BN_is_negative(key.modulus.get()) || BN_num_bits(key.modulus.get()) < 2) {
    throw Exception("Invalid RSA key text");
  }
  return key;
}

// The base is first reduced into [0, modulus), so negative or oversized inputs work; a zero
// remainder is answered as zero directly.
Bn ModExp(const BIGNUM* base, const BIGNUM* exponent, const BIGNUM* modulus, BN_CTX* ctx) {
  Bn reduced = NewBn();
  Check(BN_nnmod(reduced.get(), base, modulus, ctx));
  Bn result = NewBn();
  if (BN_is_zero(reduced.get())) {
    BN_zero(result.get());
  } else {
    Check(BN_mod_exp(result.get(), reduced.get(), exponent, modulus, ctx));
  }
  return result;
}

// The first probable prime above x: x made odd, then stepped by 2.
Bn NextPrime(Bn x, BN_CTX* ctx) {
  // An even x is made odd so steps of 2 stay on odd numbers; the first number tested is then 2
  // above that, e.g. x = 10 or 11 tests 13 first.
  if (!BN_is_odd(x.get())) Check(BN_add_word(x.get(), 1));
  for (;;) {
    Check(BN_add_word(x.get(), 2));
    // BN_check_prime gives 1 for a probable prime, 0 for composite, negative on error.
    const int prime = BN_check_prime(x.get(), ctx, nullptr);
    if (prime < 0) throw Exception("RSA arithmetic failed");
    if (prime == 1) return x;
  }
}

// e, e + 2, ... for the first ten changes, then a fresh draw at each one,
// until it is coprime with phi.
Bn CoprimeExponent(const BIGNUM* phi, Bn e, const std::function<Bn()>& fresh, BN_CTX* ctx) {
  Bn gcd = NewBn();
  // change counts failed tries: tries 1 to 10 add 2 to e, try 11 and every later one replaces e
  // with a fresh draw.
  for (int change = 1;; ++change) {
    Check(BN_gcd(gcd.get(), phi, e.get(), ctx));
    if (BN_is_one(gcd.get())) return e;
    if (change >= 11) {
      e = fresh();
    } else {
      Check(BN_add_word(e.get(), 2));
    }
  }
}

}  // namespace

std::string RSACoprimeExponent(const std::string& phi, const std::string& start,
                               const std::function<std::string()>& fresh) {
  Ctx ctx = NewCtx();
  const Bn modulus = FromDecimal(phi);
  // Adapts the caller's decimal-text source into BIGNUM draws.
  Bn e = CoprimeExponent(
      modulus.get(), FromDecimal(start), [&] { return FromDecimal(fresh()); }, ctx.get());
  // BN_bn2dec allocates the text; it is copied and then freed.
  char* text = BN_bn2dec(e.get());
  if (text == nullptr) throw Exception("RSA arithmetic failed");
  std::string out(text);
  OPENSSL_free(text);
  return out;
}

// One random byte is drawn per try, so n must be 1 to 256. For n = 92 the limit is 256 - 72 = 184,
// and bytes 184 to 255 are drawn again.
unsigned RandomBelow(unsigned n) {
  if (n == 0 || n > 256) throw Exception("RandomBelow out of range");
  const unsigned limit = 256 - 256 % n;  // unbiased: redraw above the last whole multiple
  for (;;) {
    unsigned char byte = 0;
    if (RAND_bytes(&byte, 1) != 1) throw Exception("Random source failed");
    if (byte < limit) return byte % n;
  }
}

std::string RandomPrintable(std::size_t n) {
  std::string out;
  out.reserve(n);
  while (out.size() < n) {
    // 33 plus 0 to 91 spans "!" (33) to "|" (124).
    const char c = static_cast<char>(33 + RandomBelow(92));
    // A character equal to its neighbour is drawn again, so the loop count varies.
    if (!out.empty() && out.back() == c) continue;
    out.push_back(c);
  }
  return out;
}

std::string RandomDigits(std::size_t n) {
  std::string out;
  out.reserve(n);
  while (out.size() < n) {
    const char c = static_cast<char>('0' + RandomBelow(10));
    if (!out.empty() && out.back() == c) continue;
    out.push_back(c);
  }
  return out;
}

std::string RSAKeyToText(std::string_view a, std::string_view b) {
  std::string data;
  AppendNumber(data, FromBytes(a).get());
  AppendNumber(data, FromBytes(b).get());
  return Base64EncodeStream(data);
}

void RSAKeyFromText(std::string_view text, std::string& a, std::string& b) {
  const std::string data = Base64DecodeStream(text);
  std::size_t pos = 0;
  Bn first = ReadNumber(data, pos);
  Bn second = ReadNumber(data, pos);
  a = ToBytes(first.get());
  b = ToBytes(second.get());
}

void RSAGenerateKeyPair(std::string& public_text, std::string& private_text) {
  Ctx ctx = NewCtx();
  // p starts from 32 random decimal digits, q from 32 random printable bytes read as a big-endian
  // number; each is moved to the next probable prime.
  Bn p = NextPrime(FromDecimal(RandomDigits(32)), ctx.get());
  Bn q = NextPrime(FromBytes(RandomPrintable(32)), ctx.get());
  Bn n = NewBn();
  Check(BN_mul(n.get(), p.get(), q.get(), ctx.get()));
  // p and q are lowered by one in place only after n is formed, so phi = (p - 1)(q - 1).
  Check(BN_sub_word(p.get(), 1));
  Check(BN_sub_word(q.get(), 1));
  Bn phi = NewBn();
  Check(BN_mul(phi.get(), p.get(), q.get(), ctx.get()));

  // Both the start and every fresh draw are 32 random decimal digits.
  Bn e = CoprimeExponent(
      phi.get(), FromDecimal(RandomDigits(32)), [] { return FromDecimal(RandomDigits(32)); }, ctx.get());
  // d is the inverse of e modulo phi, which exists because e was chosen coprime with phi.
  Bn d(BN_mod_inverse(nullptr, e.get(), phi.get(), ctx.get()));
  if (!d) throw Exception("RSA arithmetic failed");
  public_text = RSAKeyToText(ToBytes(e.get()), ToBytes(n.get()));
  private_text = RSAKeyToText(ToBytes(d.get()), ToBytes(n.get()));
}

std::string RSAEncryptText(std::string_view text, std::string_view public_text) {
  const KeyPair key = ParseKey(public_text);
  Ctx ctx = NewCtx();
  // k is the modulus's bit length; plaintext blocks take k - 1 bits so each stays below the
  // modulus, ciphertext blocks take k bits.
  const std::size_t k = static_cast<std::size_t>(BN_num_bits(key.modulus.get()));
  // "111" marks where the data begins after the zero fill. Example with k = 8: the byte 01000001
  // becomes "11101000001" (11 bits), padded to 14 bits and split into two 7-bit blocks.
  const std::string bits = PadLeft("111" + BytesToBits(text), k - 1);
  std::string out;
  out.reserve(bits.size() / (k - 1) * k);
  for (std::size_t pos = 0; pos < bits.size(); pos += k - 1) {
    Bn m = FromBits(std::string_view(bits).substr(pos, k - 1));
    Bn c = ModExp(m.get(), key.exponent.get(), key.modulus.get(), ctx.get());
    // Each ciphertext block is widened to exactly k bits so the stream can be split again on
    // decryption.
    out += PadLeft(ToBits(c.get()), k);
  }
  // BitsToBytes drops the leading zeros of the first block; decryption restores them by padding to
  // a multiple of k.
  return BitsToBytes(std::move(out));
}

std::string RSADecryptText(std::string_view data, std::string_view private_text) {
  const KeyPair key = ParseKey(private_text);
  Ctx ctx = NewCtx();
  const std::size_t k = static_cast<std::size_t>(BN_num_bits(key.modulus.get()));
  std::string bits = BytesToBits(data);
  // Leading zeros from byte packing are removed, then padding to a multiple of k realigns the
  // first block; input with no "1" bit becomes empty and yields no blocks.
  const std::size_t first = bits.find('1');
  bits.erase(0, first == std::string::npos ? bits.size() : first);
  bits = PadLeft(std::move(bits), k);
  std::string out;
  out.reserve(bits.size());
  for (std::size_t pos = 0; pos < bits.size(); pos += k) {
    Bn c = FromBits(std::string_view(bits).substr(pos, k));
    Bn m = ModExp(c.get(), key.exponent.get(), key.modulus.get(), ctx.get());
    // Each decrypted block is widened back to k - 1 bits, restoring the zero fill before the
    // marker.
    out += PadLeft(ToBits(m.get()), k - 1);
  }
  std::size_t start = 0;
  while (out.size() - start > 3 && out.compare(start, 3, "111") != 0) ++start;
  // The marker is removed only if found; otherwise the bits are kept from the scan's stopping
  // point.
  if (out.compare(start, 3, "111") == 0) start += 3;
  return BitsToBytes(out.substr(start));
}

std::string RSASignText(std::string_view text, std::string_view private_text) {
  const KeyPair key = ParseKey(private_text);
  Ctx ctx = NewCtx();
  // The signature is text^d mod n with the text's bytes read as one big-endian number.
  Bn s = ModExp(FromBytes(text).get(), key.exponent.get(), key.modulus.get(), ctx.get());
  std::string bytes = ToBytes(s.get());
  // A zero result would be an empty string, so it is returned as one zero byte instead.
  return bytes.empty() ? std::string(1, '\0') : bytes;
}

bool RSAVerifyText(std::string_view text, std::string_view signature, std::string_view public_text) {
  const KeyPair key = ParseKey(public_text);
  Ctx ctx = NewCtx();
  Bn s = ModExp(FromBytes(signature).get(), key.exponent.get(), key.modulus.get(), ctx.get());
  Bn m = NewBn();
  // Compares s^e mod n with the text reduced modulo n, so texts differing by a multiple of n check
  // alike.
  Check(BN_nnmod(m.get(), FromBytes(text).get(), key.modulus.get(), ctx.get()));
  return BN_cmp(s.get(), m.get()) == 0;
}

}  // namespace qgx
