// Stages: the matching stages, each a unit of its own that reads only the
// rows of the prepared database (StageRows; nullptr while none is open, and
// then a stage finds nothing). AddressParser drives them as its
// MatchingStages, in the driver's order.
//
// Each stage takes the record being filled, searches WorkAddress from
// Position, writes the fields of its own level and advances Position; it
// never sets an error code and its result is not read. A stage reports what
// it found only through non-empty number and list fields and the codes. It
// writes the record only through SetField, which cuts at the field's width;
// every value reaches a statement bound, or as a key checked by KeyList.
#pragma once

#include <string_view>

#include "addressparser/record/ParseResult.h"
#include "addressparser/rows/StageRows.h"

namespace qgx::addressparser::stages {

// Normalises WorkAddress in place with the TransferChar table.
bool NormalizeAddress(StageRows* rows, ParseResult& record);

bool MatchCityArea(StageRows* rows, ParseResult& record);
bool MatchVillage(StageRows* rows, ParseResult& record);
bool MatchNeighbor(StageRows* rows, ParseResult& record);
bool MatchRoad(StageRows* rows, ParseResult& record);
bool MatchSection(StageRows* rows, ParseResult& record);
bool MatchLane(StageRows* rows, ParseResult& record);
bool MatchAlley(StageRows* rows, ParseResult& record);
bool MatchHouseNumber(StageRows* rows, ParseResult& record);

// Fills the district fields of record from the district number (the
// village and street stages call it when a row fixes the district).
bool LookupCityArea(StageRows* rows, ParseResult& record, std::u16string_view cityAreaNo);

}  // namespace qgx::addressparser::stages
