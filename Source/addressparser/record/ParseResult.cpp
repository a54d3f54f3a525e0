/*
 * Clears a result record so that every byte, Position included, is zero.
 */
#include "addressparser/record/ParseResult.h"

#include <cstring>

namespace qgx::addressparser {

void ResetParseResult(ParseResult& record) {
  std::memset(&record, 0, sizeof record);
  record.Position = 0;
}

}  // namespace qgx::addressparser
