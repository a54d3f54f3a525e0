// MatchVillage: finds the village (a name ending in 村 or 里) of the city
// and district in the working text.
//
// Not built yet: the stage finds nothing and writes nothing, so the parse
// driver answers as it does for an address in which this level is unknown.
#include "AddressParser.h"

namespace qgx::addressparser {

bool AddressParser::MatchVillage(ParseResult& /*record*/) { return false; }

}  // namespace qgx::addressparser
