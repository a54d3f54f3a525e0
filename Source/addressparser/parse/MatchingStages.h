// MatchingStages: the matching stages that the parse driver runs, in the
// driver's order: city and district, village, neighbourhood, road, section,
// lane, alley, house number.
//
// Each stage takes the record being filled, searches WorkAddress from
// Position, writes the fields of its own level and advances Position; it
// never sets an error code and its result is not read. A stage reports what
// it found only through non-empty number and list fields and the codes.
// Tests of the driver supply scripted ones.
//
// AddressParser is the real set: it hands each to its unit of Stages, over
// the rows of the prepared database.
#pragma once

#include "addressparser/record/ParseResult.h"

namespace qgx::addressparser {

class MatchingStages {
 public:
  virtual ~MatchingStages() = default;

  virtual bool MatchCityArea(ParseResult& record) = 0;
  virtual bool MatchVillage(ParseResult& record) = 0;
  virtual bool MatchNeighbor(ParseResult& record) = 0;
  virtual bool MatchRoad(ParseResult& record) = 0;
  virtual bool MatchSection(ParseResult& record) = 0;
  virtual bool MatchLane(ParseResult& record) = 0;
  virtual bool MatchAlley(ParseResult& record) = 0;
  virtual bool MatchHouseNumber(ParseResult& record) = 0;
};

}  // namespace qgx::addressparser
