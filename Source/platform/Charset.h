// Charset: conversion between two named 8-bit, ASCII-compatible character
// sets through iconv (UTF-8, CP950, GB2312, Shift_JIS, EUC-KR, ISO-8859-1...).
//
// CodePage covers the system code page and UTF-16; this unit serves the other
// encodings that stored XML may declare. A character that cannot be decoded
// from the source or represented in the target becomes one "?", as in
// CodePage. Safe for concurrent use from several threads.
#pragma once

#include <string>
#include <string_view>

namespace qgx::platform {

// Converts `text` from charset `from` to charset `to` (iconv names).
// Throws std::runtime_error only when iconv does not know one of the names.
std::string ConvertCharset(std::string_view text, const char* from, const char* to);

}  // namespace qgx::platform
