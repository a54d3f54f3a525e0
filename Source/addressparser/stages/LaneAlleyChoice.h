// LaneAlleyChoice: the lane and alley stages as every database kind runs
// them, over the rows its statements give. A leading number before the
// level's marker (12巷, 三弄) is looked up by number and recorded whether or
// not a row is found; any other text is searched, with Arabic numbers as
// Chinese numerals, for the names of the level's rows, the longest winning.
#pragma once

#include <cstdint>
#include <string_view>

#include "addressparser/db/AddressConnection.h"
#include "addressparser/record/ParseResult.h"
#include "addressparser/text/LaneAlleyLevel.h"

namespace qgx::addressparser {

class StageRows;

namespace lane_alley {

// Where one kind's stage gets the rows of a level: those of the city (and
// district) on the roads, sections (and, for alleys, lanes) found.
class LevelRows {
 public:
  virtual ~LevelRows() = default;

  // The rows whose level number is number. Columns: number, post code, zip
  // code, district.
  virtual QueryRows Numbered(std::int64_t number) = 0;
  // The rows whose name stands in search. Columns: name, number, English
  // name, zip code, post code, city, district.
  virtual QueryRows Candidates(std::u16string_view search) = 0;
  // True when some candidate's name is not as long as name, lengths
  // measured as the kind's SQL measures them.
  virtual bool AnyOtherLength(std::u16string_view name, std::u16string_view search) = 0;
  // The candidates whose name without trailing blanks is the longest.
  // Columns: name, number, English name, zip code, post code, district.
  virtual QueryRows Longest(std::u16string_view search) = 0;
};

// True when the unconsumed text holds the level's marker (the stage has
// nothing to look for otherwise).
bool LevelStageApplies(const ParseResult& record, const Level& level);

// Reads the level at the unconsumed text of record from source and writes
// fields (and the codes and district the rows give).
bool ChooseLevel(StageRows& rows, ParseResult& record, const Level& level,
                 LevelFields fields, LevelRows& source);

}  // namespace lane_alley
}  // namespace qgx::addressparser
