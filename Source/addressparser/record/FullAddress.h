// FullAddress: the normalised address that a parse composes from the
// segments it found, stored in the record's FullAddress.
#pragma once

#include "addressparser/record/ParseResult.h"

namespace qgx::addressparser {

// Zip code, city, district, village, neighbourhood (with 鄰), road, section,
// lane, alley, number (with 之 and its dash), 號, then the floor (with 之 and
// its dash) and 樓 when there is a floor; cut to the field's width.
void ComposeFullAddress(ParseResult& record);

}  // namespace qgx::addressparser
