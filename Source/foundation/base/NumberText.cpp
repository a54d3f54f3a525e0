// NumberText: std::from_chars and snprintf("%.14e") are locale-independent,
// which matters once a Qt program has set the process locale.
#include "foundation/base/NumberText.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace qgx {

std::optional<std::int64_t> TryStrToInt64(std::string_view text) {
  // Only leading spaces are skipped; a trailing space is a non-digit and fails.
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Empty text, spaces only, or a lone sign gives no value.
  if (i == text.size()) return std::nullopt;
  // Accumulated as a negative number, whose range holds the smallest value.
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const int digit = text[i] - '0';
    // Overflow is tested before multiplying. Example: for "9223372036854775808", value before the
    // last digit is -922337203685477580, which equals (INT64_MIN + 8) / 10, so it passes and
    // becomes INT64_MIN, which only a "-" keeps. A final 9 gives the bound -922337203685477579,
    // since division truncates toward zero, and is refused.
    if (value < (INT64_MIN + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == INT64_MIN) return std::nullopt;
    value = -value;
  }
  return value;
}

std::optional<std::int32_t> TryStrToInt(std::string_view text) {
  const std::optional<std::int64_t> value = TryStrToInt64(text);
  if (!value || *value > INT32_MAX || *value < INT32_MIN) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

std::optional<double> TryStrToFloat(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  std::string_view s = text.substr(b, e - b);
  bool negative = false;
  // The sign is handled here because from_chars accepts no "+"; negating afterwards turns "-0"
  // into -0.0.
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Only plain decimal forms: no "inf", "nan" or hexadecimal.
  if (s.empty() || !((s[0] >= '0' && s[0] <= '9') || s[0] == '.')) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  // Trailing text, or a value beyond double's range (result_out_of_range), gives no value.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return negative ? -value : value;
}

std::string FloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", value);  // d.dddddddddddddde±XX: 15 significant digits
  std::string text(buf);
  const std::size_t epos = text.find('e');
  const int exponent = std::atoi(text.c_str() + epos + 1);
  const bool negative = text[0] == '-';
  std::string digits;
  for (std::size_t i = negative ? 1 : 0; i < epos; ++i) {
    if (text[i] != '.') digits.push_back(text[i]);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  // Exponents -5 to 14 print as plain decimals, and the others as a mantissa with "E". Example:
  // 1234.5 gives digits "12345" and exponent 3, so "1234.5"; 0.001 gives "0.001"; 1e20 gives
  // "1E20".
  if (exponent >= -5 && exponent < 15) {
    if (exponent < 0) {
      out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else if (digits.size() <= static_cast<std::size_t>(exponent) + 1) {
      out += digits + std::string(static_cast<std::size_t>(exponent) + 1 - digits.size(), '0');
    } else {
      out += digits.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
             digits.substr(static_cast<std::size_t>(exponent) + 1);
    }
  } else {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(exponent);
  }
  return out;
}

std::optional<std::int64_t> ReadInt64(std::string_view text) {
  // One "+" is stripped by hand, since from_chars accepts only "-". A second "+", empty text or
  // any space fails.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace qgx
