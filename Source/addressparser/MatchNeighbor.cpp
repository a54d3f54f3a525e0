// MatchNeighbor: reads the neighbourhood number before 鄰 and finds the
// Neighbor row whose number rule admits it.
//
// Not built yet: the stage finds nothing and writes nothing, so the parse
// driver answers as it does for an address in which this level is unknown.
#include "AddressParser.h"

namespace qgx::addressparser {

bool AddressParser::MatchNeighbor(ParseResult& /*record*/) { return false; }

}  // namespace qgx::addressparser
