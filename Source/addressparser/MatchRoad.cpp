// MatchRoad: finds the road or street of the city in the unconsumed text,
// with Arabic numbers searched as Chinese numerals.
//
// Not built yet: the stage finds nothing and writes nothing, so the parse
// driver answers as it does for an address in which this level is unknown.
#include "AddressParser.h"

namespace qgx::addressparser {

bool AddressParser::MatchRoad(ParseResult& /*record*/) { return false; }

}  // namespace qgx::addressparser
