// MatchSection: finds the section (一段, 二段, ...) of the roads found.
//
// Not built yet: the stage finds nothing and writes nothing, so the parse
// driver answers as it does for an address in which this level is unknown.
#include "AddressParser.h"

namespace qgx::addressparser {

bool AddressParser::MatchSection(ParseResult& /*record*/) { return false; }

}  // namespace qgx::addressparser
