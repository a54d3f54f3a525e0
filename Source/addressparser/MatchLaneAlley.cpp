// MatchLane and MatchAlley: the numbered or named lane (巷) of the roads and
// sections found, and the alley (弄) of the lanes found.
//
// Not built yet: both stages find nothing and write nothing, so the parse
// driver answers as it does for an address without a known lane or alley.
#include "AddressParser.h"

namespace qgx::addressparser {

bool AddressParser::MatchLane(ParseResult& /*record*/) { return false; }

bool AddressParser::MatchAlley(ParseResult& /*record*/) { return false; }

}  // namespace qgx::addressparser
