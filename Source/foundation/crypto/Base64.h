// Base64: the settings store's codec (standard alphabet, "=" padding, no line
// breaks). Texts are written in 4096-byte chunks, each encoded on its own, so
// a text of more than 4096 bytes carries "=" inside it; the decoder is
// lenient: it drops every character outside the alphabet and an incomplete
// last group, and never fails. Signatures are computed over the chunked form,
// so it must be produced exactly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qgx {

std::size_t Base64EncodedLength(std::size_t count);
std::size_t Base64DecodedLength(std::size_t count);

// Encodes `count` bytes of `in` into `out`, which must have room for
// Base64EncodedLength(count) characters; returns that length.
std::size_t Base64EncodeBuffer(const void* in, std::size_t count, char* out);
// Decodes count/4 groups of `in` (a remainder is ignored) into `out`, which
// must have room for Base64DecodedLength(count) bytes; returns the bytes made.
// Expects clean input (see Base64Clean): any other character reads as 0 bits.
std::size_t Base64DecodeBuffer(const char* in, std::size_t count, void* out);

// The text without every character that is neither in the alphabet nor "=".
std::string Base64Clean(std::string_view text);

// The chunked text of `source` (each 4096-byte block encoded with its own padding).
std::string Base64EncodeStream(std::string_view source);
// The bytes of a Base64 text, chunked or not, with any blanks or line breaks.
std::string Base64DecodeStream(std::string_view text);

}  // namespace qgx
