// AesEcb: AES (FIPS-197) in ECB mode without padding, as the settings
// containers use it: every 16-byte block enciphered on its own under a 16-byte
// (AES-128) or 32-byte (AES-256) key, the last block filled with zero bytes.
#pragma once

#include <string>
#include <string_view>

namespace qgx {

// `key` must be 16 or 32 bytes. The plaintext is zero-padded to a whole block.
std::string AesEcbEncrypt(std::string_view key, std::string_view plain);
// The ciphertext length must be a multiple of 16, else qgx::Exception
// "Invalid buffer size for decryption". The zero padding is not removed.
std::string AesEcbDecrypt(std::string_view key, std::string_view cipher);

}  // namespace qgx
