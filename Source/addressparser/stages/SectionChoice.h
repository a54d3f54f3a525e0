// SectionChoice: the section stage as every database kind runs it, over the
// rows its statements give. The unconsumed text is searched with Arabic
// numbers as Chinese numerals (2段 is found as 二段). One candidate is taken
// whole; of several, the longest names: one is taken whole, several (one
// section name on several of the road numbers) give the first one's name
// and all their numbers to SectionNoList and leave codes and district as
// they are.
#pragma once

#include <string_view>

#include "addressparser/db/AddressConnection.h"
#include "addressparser/record/ParseResult.h"

namespace qgx::addressparser {

class StageRows;

// Columns of every section query.
enum SectionColumn : int {
  kSectionName = 0,
  kSectionNo = 1,
  kSectionEnglish = 2,
  kSectionZipCode = 3,
  kSectionPostCode = 4,
  kSectionCityAreaNo = 5,
};

// Where one kind's stage gets its rows: the sections of the city (and
// district, when known) on the roads found.
class SectionRows {
 public:
  virtual ~SectionRows() = default;

  // The sections whose name stands in search.
  virtual QueryRows Candidates(std::u16string_view search) = 0;
  // Of several candidates (those Candidates gave), the ones whose name
  // without trailing blanks is the longest.
  virtual QueryRows Longest(std::u16string_view search, const QueryRows& candidates) = 0;
};

// True when the stage has anything to look for: a 段 in the unconsumed text
// and roads found.
bool SectionStageApplies(const ParseResult& record);

// Searches the unconsumed text of record for the sections of source and
// writes the section found.
bool ChooseSection(StageRows& rows, ParseResult& record, SectionRows& source);

}  // namespace qgx::addressparser
