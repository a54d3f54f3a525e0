// SqlTextRules: how SQLite treats the texts of the address statements, for
// the answers given from memory: the name test "? like '%%' || Name || '%%'",
// Length(), RTrim() and the order of BINARY text comparison.
//
// All of them hold for texts that SQLite reads as they are written (it works
// on their UTF-8 form); callers check IsReadAsWritten first and leave other
// texts to the statements.
#pragma once

#include <cstddef>
#include <string_view>

namespace qgx::addressparser {

// True when text holds no unpaired surrogate and no NUL.
bool IsValidUtf16(std::u16string_view text);

// True when SQLite reads text, bound as UTF-16, as it is written: valid
// UTF-16 that does not begin with a byte-order mark (SQLite drops a leading
// U+FEFF and reads the rest of a text that begins with U+FFFE byte-swapped).
bool IsReadAsWritten(std::u16string_view text);

// True when name holds a LIKE wildcard ("%" or "_"): such a name is a
// pattern, not a plain text to search for.
bool HasLikeWildcard(std::u16string_view name);

// The value of "text like '%%' || name || '%%'": name, read as a LIKE
// pattern ("%" any run, "_" any one character, ASCII letters without regard
// to case), matches some part of text.
bool LikeContains(std::u16string_view text, std::u16string_view name);

// Length(): the number of characters (a pair of surrogates is one).
std::size_t SqlLength(std::u16string_view text);

// RTrim(): text without its trailing blanks (U+0020).
std::u16string_view SqlRTrim(std::u16string_view text);

// Negative, zero or positive as a sorts before, with or after b under the
// BINARY collation of a UTF-8 database (code point order, then length).
int CompareBinary(std::u16string_view a, std::u16string_view b);

}  // namespace qgx::addressparser
