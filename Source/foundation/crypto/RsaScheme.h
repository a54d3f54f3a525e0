// RsaScheme: the settings store's own RSA helpers: key texts, the block
// encryption of session texts, signatures, key generation, and the random
// printable characters the containers are filled with.
//
// COMPATIBILITY ONLY. This is textbook RSA over small moduli (about 360 bits)
// with no padding scheme and signatures over the raw message number; it is
// weak and must not be used for anything new. It is kept, bit for bit,
// because existing settings files and packages depend on it.
//
// Numbers are passed as unsigned big-endian byte strings. Failures (a key
// text that cannot be read, a modulus too small) throw qgx::Exception.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qgx {

// The key text of the pair (A first): Base64 of each number written as one
// signed byte (its count of 32-bit words) and that many little-endian words
// of 31 bits each, least significant first.
std::string RSAKeyToText(std::string_view a, std::string_view b);
// The two numbers of a key text; blanks and line breaks in it are ignored.
void RSAKeyFromText(std::string_view text, std::string& a, std::string& b);

// A new key pair: PublicText holds (e, n), PrivateText (d, n).
void RSAGenerateKeyPair(std::string& public_text, std::string& private_text);

// The public exponent the key generation takes for phi (decimal texts):
// start while it is not coprime with phi is raised by 2 for ten changes,
// and from the eleventh change on replaced by fresh() each time.
std::string RSACoprimeExponent(const std::string& phi, const std::string& start,
                               const std::function<std::string()>& fresh);

// Block encryption of a byte string under (x, n) of the key text, and its inverse.
std::string RSAEncryptText(std::string_view text, std::string_view public_text);
std::string RSADecryptText(std::string_view data, std::string_view private_text);

// The signature of `text` (its bytes read as one big-endian number) under
// (d, n), and its check under (e, n).
std::string RSASignText(std::string_view text, std::string_view private_text);
bool RSAVerifyText(std::string_view text, std::string_view signature, std::string_view public_text);

// A number below `n` (1..256) from the system's random source.
unsigned RandomBelow(unsigned n);
// N characters "!" to "|" (33 plus a number below 92), no two neighbours equal.
std::string RandomPrintable(std::size_t n);
// N decimal digits, no two neighbours equal.
std::string RandomDigits(std::size_t n);

}  // namespace qgx
