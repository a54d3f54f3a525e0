// MatchingStages: the matching stages that the parse driver runs, in the
// driver's order: city and district, village, neighbourhood, road, section,
// lane, alley, house number.
//
// Each stage takes the record being filled, searches WorkAddress from
// Position, writes the fields of its own level and advances Position; it
// never sets an error code and its result is not read. A stage reports what
// it found only through non-empty number and list fields and the codes.
// AddressParser is the real set; tests of the driver supply scripted ones.
//
// A stage of the SQLite kind reads through parser.Rows() (nullptr when no
// database is open: the stage then finds nothing): RunPrepared for the
// statements prepared at open, Query for a text of its own (with the
// request it stands for, which AddressRows may answer from memory), with
// every value bound. It writes the record only through SetField, which cuts
// at the field's width. The "SQL" and "Access" kinds run each stage's branch of
// OdbcStages on parser.Odbc() instead.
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
