// MatchHouseNumber: reads number, dash, floor and the rest of the text and
// looks the number up in the AddressNumber ranges of the streets found.
//
// Not built yet: the stage finds nothing and writes nothing, so the parse
// driver answers as it does for an address in which this level is unknown.
#include "AddressParser.h"

namespace qgx::addressparser {

bool AddressParser::MatchHouseNumber(ParseResult& /*record*/) { return false; }

}  // namespace qgx::addressparser
