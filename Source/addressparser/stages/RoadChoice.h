// RoadChoice: the road stage as every database kind runs it; a kind's stage
// derives from it and supplies its rows and the branches in which the kinds
// differ.
//
// The unconsumed text is searched with Arabic numbers as Chinese numerals
// and, when that finds nothing, as written (only a single candidate found
// that way is trusted). One candidate is taken as it is. Several candidates
// of one length are one road name in several districts: all their numbers
// go to RoadNoList and, unless a section or street follows, the last one
// with a post code decides the code and the district. Candidates of
// different lengths are a name and the longer names that contain it: the
// longest wins. A city that never drops its district (NoFix "Y") takes a
// road only where the district settles it.
#pragma once

#include <cstddef>
#include <string_view>

#include "addressparser/db/AddressConnection.h"
#include "addressparser/record/ParseResult.h"

namespace qgx::addressparser {

class StageRows;

class RoadChoice {
 public:
  // The codes a single candidate found only as written gives: those of its
  // row that are not NULL, or only those that are not empty either.
  enum class RetryCodes { UnlessNull, UnlessEmpty };

  RoadChoice(StageRows& rows, ParseResult& record, RetryCodes retryCodes)
      : rows_(rows), r_(record), retryCodes_(retryCodes) {}
  virtual ~RoadChoice() = default;
  RoadChoice(const RoadChoice&) = delete;
  RoadChoice& operator=(const RoadChoice&) = delete;

  bool Run();

 protected:
  // Columns of every road query.
  enum RoadColumn : int { kName = 0, kNo = 1, kEnglish = 2, kZip = 3, kPost = 4, kArea = 5 };

  // The roads of the city (and district, when known) whose name stands in text.
  virtual QueryRows Candidates(std::u16string_view text) = 0;
  // True when some candidate's name is not as long as name, lengths
  // measured as the kind's SQL measures them.
  virtual bool AnyOtherLength(std::u16string_view name, std::u16string_view search) = 0;
  // Candidates of different lengths: the longest names win (fixed: the city
  // keeps its district, which is known).
  virtual bool Longest(std::u16string_view search, bool fixed) = 0;
  // Several candidates of one length in a city that may drop its district.
  virtual bool OneNameInDistricts(const QueryRows& candidates) = 0;
  // Several candidates of one length in a district of a city that keeps its
  // district (taken only when TakeAgreeingName does).
  virtual bool OneNameInDistrict(const QueryRows& candidates) = 0;

  // Writes the row's name, number, English name, codes (those not NULL, or
  // with onlyNonEmptyCodes only those not empty either) and, when unknown,
  // district.
  void FillFromRow(const QueryRows& rows, std::size_t row, bool onlyNonEmptyCodes);
  // Writes the first candidate's name and English name when the candidates
  // do not disagree in name and code; false, writing nothing, when they do.
  bool TakeAgreeingName(const QueryRows& candidates);
  // Every candidate's number goes to the list; unless a section or a street
  // follows the road in rest, each candidate's codes are taken and the last
  // one with a post code fixes the district.
  void WalkCandidates(const QueryRows& candidates, std::u16string_view rest);
  // Position goes just after the road name's first occurrence in the whole
  // working text or, for a name found only through the numerals, after the
  // first occurrence of its last character; otherwise it stays.
  void ApplyPositionRule();
  // The first step of the position rule alone.
  void MovePastRoadName();

  StageRows& rows_;
  ParseResult& r_;

 private:
  bool One(const QueryRows& rows, bool onlyNonEmptyCodes);
  bool Several(const QueryRows& candidates, std::u16string_view search);

  RetryCodes retryCodes_;
};

}  // namespace qgx::addressparser
