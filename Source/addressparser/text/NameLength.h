// NameLength: the length of a street name as the statements count it, so
// that a stage can ask for the names of another length.
#pragma once

#include <cstddef>
#include <string_view>

namespace qgx::addressparser {

// As SQLite's Length() counts it: in characters (a character outside the
// basic plane is one, not two UTF-16 units).
std::size_t NameLength(std::u16string_view name);

// As Len() of SQL Server and Access counts it: without trailing blanks.
std::size_t TrimmedNameLength(std::u16string_view name);

}  // namespace qgx::addressparser
