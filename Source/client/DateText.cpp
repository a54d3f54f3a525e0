#include "client/DateText.h"

#include <cmath>
#include <cstdio>

namespace qgx::client {

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
  // Whole seconds, as the files show them: a time of 12:00:59.9996 rounds to
  // the next minute in DecodeTime's millisecond, so round here once.
  const double seconds = std::floor(value * 86400.0 + 1e-6);
  const TDateTime whole = seconds / 86400.0;
  const TDateParts d = DecodeDate(whole);
  const TTimeParts t = DecodeTime(whole);
  struct Token {
    std::string_view text;
    int value, width;
  };
  const Token tokens[] = {{"yyyy", d.year, 4}, {"MM", d.month, 2},  {"dd", d.day, 2},
                          {"HH", t.hour, 2},   {"mm", t.minute, 2}, {"ss", t.second, 2}};
  std::string out;
  for (std::size_t i = 0; i < pattern.size();) {
    bool matched = false;
    for (const Token& token : tokens) {
      if (pattern.substr(i, token.text.size()) != token.text) continue;
      char digits[8];
      std::snprintf(digits, sizeof digits, "%0*d", token.width, token.value);
      out += digits;
      i += token.text.size();
      matched = true;
      break;
    }
    if (!matched) out += pattern[i++];
  }
  return out;
}

}  // namespace qgx::client
