// MatchCityArea: the first stage; finds the city and the district in the
// working text, by official and alternative names and the short forms of
// four cities, and moves Position past them.
//
// Not built yet: the stage finds nothing and writes nothing, so the parse
// driver answers as it does for an address in which this level is unknown.
#include "AddressParser.h"

namespace qgx::addressparser {

bool AddressParser::MatchCityArea(ParseResult& /*record*/) { return false; }

}  // namespace qgx::addressparser
