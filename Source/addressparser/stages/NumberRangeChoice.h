// NumberRangeChoice: how the house-number stage of every database kind
// chooses among the AddressNumber ranges that admit the house number: a
// single range gives its codes and district; of several, one that is not a
// one-address range wins, and otherwise the narrowed ranges decide (and mark
// the address "A" when they disagree on the post code). Each kind supplies
// its rows through RangeRows.
#pragma once

#include <cstddef>
#include <string_view>

#include "addressparser/db/AddressConnection.h"
#include "addressparser/queries/RowRequests.h"
#include "addressparser/record/ParseResult.h"

namespace qgx::addressparser {

// The rows of one record's range query (NumberRangeQuery), as a kind reads them.
class RangeRows {
 public:
  virtual ~RangeRows() = default;

  // The query's rows, narrowed.
  virtual QueryRows Ranges(RangeNarrowing narrowing) = 0;
  // True when some range of the query names a dash; all holds the query's rows.
  virtual bool AnyWithDash(const QueryRows& all) = 0;
  // The query's rows when the narrowed ranges are none; all holds them as
  // read first.
  virtual QueryRows Unnarrowed(const QueryRows& all) = 0;
};

// Chooses among all, the rows of the range query (in AddressNo order), and
// writes the codes and district of the choice. False when no single range
// gives the address its code.
bool ChooseRange(RangeRows& source, ParseResult& record, const QueryRows& all);

}  // namespace qgx::addressparser
