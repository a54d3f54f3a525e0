// ParseDriver: turns one address into a filled ParseResult.
//
// Normalises a working copy of the address, runs the matching stages in
// their fixed order, retries without the district when the district does not
// fit, sets the error code (empty, "A", "B", "C" or "D"), composes the full
// address and appends the parse-log line. A failure raised anywhere inside
// the parse becomes error code "D"; nothing escapes the driver.
#pragma once

#include <string_view>

#include "addressparser/parse/AddressParser.h"
#include "addressparser/parse/MatchingStages.h"
#include "addressparser/record/ParseResult.h"

namespace qgx::addressparser {

// The parse uses at most this many units of the address.
inline constexpr std::size_t kParsedAddressUnits = 127;

// Parses address with parser's database and the given stages into out.
// True when a post code was found (out.PostCode is non-empty).
bool ParseAddressCore(AddressParser& parser, MatchingStages& stages, std::u16string_view address, ParseResult& out);

inline bool ParseAddressCore(AddressParser& parser, std::u16string_view address, ParseResult& out) {
  return ParseAddressCore(parser, parser, address, out);
}

// Removes the district text from the working text and clears the district,
// so that the village and street stages can search the whole city again.
void PrepareRetryWithoutDistrict(ParseResult& record);

}  // namespace qgx::addressparser
