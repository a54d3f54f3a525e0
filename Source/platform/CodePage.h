// CodePage: conversions between UTF-8, UTF-16 and the system ANSI code page.
//
// The system ANSI code page of this product is CP950 (Traditional Chinese,
// Big5 with Microsoft's extensions). Wide text is UTF-16 held in char16_t;
// wchar_t is never used for it because it is 32 bits wide here.
//
// Characters that cannot be represented in the target encoding, and input
// sequences that are not valid in the source encoding, become "?" (one per
// offending character), as the Windows conversion routines do with their
// default character. No function throws for bad input.
//
// All functions are safe to call from several threads at once.
#pragma once

#include <string>
#include <string_view>

namespace qgx::platform {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// CP950 <-> UTF-16.
std::string Utf16ToAnsi(std::u16string_view utf16);
std::u16string AnsiToUtf16(std::string_view ansi);

// CP950 <-> UTF-8.
std::string Utf8ToAnsi(std::string_view utf8);
std::string AnsiToUtf8(std::string_view ansi);

// Length of a NUL-terminated UTF-16 string (the C library has no char16_t strlen).
std::size_t Utf16Length(const char16_t* text);

}  // namespace qgx::platform
