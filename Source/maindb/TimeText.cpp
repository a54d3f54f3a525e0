/*
 * Builds fixed-width text from the parts that DecodeDate and DecodeTime return; anything finer
 * than whole seconds is left out.
 */
#include "maindb/TimeText.h"

#include <cstdio>

namespace qgx::maindb {

std::string TimeText(TDateTime value) {
  const TDateParts d = DecodeDate(value);
  const TTimeParts t = DecodeTime(value);
  char buf[32];
  // The 19 characters and the terminator fit the 32-byte buffer for any four-digit year.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, t.hour, t.minute,
                t.second);
  return buf;
}

}  // namespace qgx::maindb
