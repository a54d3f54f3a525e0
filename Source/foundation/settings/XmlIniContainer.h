// XmlIniContainer: the byte containers of settings documents (".xi" files).
// The first two bytes name the kind; all integers are little-endian.
//
//   plain   the XML text itself
//   "ZL"    u32 length of the XML, then its zlib stream (level 9)
//   "EC"    AES-128-ECB of a ZL block under the password key
//   "E1"/"E2"  AES-128/AES-256-ECB of: n (5..9), n filler characters, a ZL
//           block XORed from offset n+1 on with filler[offset mod n]
//   "PC"    u32 L, L bytes of the RSA-wrapped session text, AES-128 as "EC"
//           under the session key
//   "P1"/"P2"  m (5..9), m random characters, u32 L, the session text, and
//           the payload of "E1"/"E2" under the session key
//   "P3"    as "P2", the masked plaintext holding after its filler a u16
//           signature length and the signature of the chunked Base64 of the
//           XML; masking starts after the signature
//
// The password key is the password in the system code page repeated to 16
// (32 for "E2") bytes; the session text is 16 random characters followed by
// the session key (16 characters, 32 for "P2"/"P3"). AES blocks are
// zero-padded. Every length read from a container is checked against the
// bytes actually there; damaged containers fail with qgx::Exception.
// TXmlIni::LoadFromStream and SaveToStream use these functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qgx {

// "ZL", the 32-bit size of source, and the zlib stream of source.
std::string ZLCompressStream(std::string_view source);
// The bytes of the ZL block at the start of source; "" when source does not
// start with one (other magic, or a stored length of 0 or below). Throws
// qgx::Exception when the block is damaged or its length cannot be true.
std::string ZLDecompressStream(std::string_view source);

// The AES key of a password: its system code page bytes, repeated, cut to `size`.
std::string XmlIniPasswordKey(std::string_view password, std::size_t size);

}  // namespace qgx
