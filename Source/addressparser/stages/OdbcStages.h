// OdbcStages: the branches of the matching stages for the "SQL" (SQL Server)
// and "Access" kinds, each in a file of its own (MatchRoadOdbc.cpp, ...).
// The stage of AddressParser hands over to its branch where it would choose
// its SQLite statements; the branch makes the choice both kinds share
// (RoadChoice, SectionChoice, LaneAlleyChoice, NumberRangeChoice) over rows
// read with the texts of the kind's dialect on the ODBC connection, every
// value bound.
//
// A database error raises out of the branch (every statement is freed on
// the way) and the parse driver turns it into error code "D".
#pragma once

#include <cstdint>

#include "addressparser/record/ParseResult.h"

namespace qgx::addressparser {

class AddressParser;
class OdbcConnection;

// The neighbourhood row that admits number (the text part of the stage has run).
bool MatchNeighborRowOdbc(AddressParser& parser, OdbcConnection& db, ParseResult& record,
                         std::int32_t number);
bool MatchRoadOdbc(AddressParser& parser, OdbcConnection& db, ParseResult& record);
bool MatchSectionOdbc(AddressParser& parser, OdbcConnection& db, ParseResult& record);
bool MatchLaneOdbc(AddressParser& parser, OdbcConnection& db, ParseResult& record);
bool MatchAlleyOdbc(AddressParser& parser, OdbcConnection& db, ParseResult& record);
// The range lookup of the house-number stage (the number text has been read
// into the record).
bool LookUpHouseNumberOdbc(AddressParser& parser, OdbcConnection& db, ParseResult& record);

}  // namespace qgx::addressparser
