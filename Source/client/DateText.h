// DateText: local date-time values written the way the desktop client's
// files, logs and activity rows show them. Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>

#include "foundation/DateTime.h"

namespace qgx::client {

// value written by pattern: "yyyy", "MM", "dd", "HH", "mm" and "ss" stand for
// the year, month, day, hour, minute and second, zero-padded; every other
// character is copied. "yyyy-MM-dd HH:mm:ss" gives "2025-01-01 12:00:00".
std::string FormatDateTime(std::string_view pattern, TDateTime value);

}  // namespace qgx::client
