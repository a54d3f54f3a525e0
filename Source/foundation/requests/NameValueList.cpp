/*
 * Looks up, edits and writes out the list's lines. IndexOfName is the one linear scan that Values
 * and SetValue both use, so in each of them the first line with a matching name is the one read or
 * changed. NumberedValues does not call it and instead reads all numbered names in one pass.
 * DelimitedText gathers the pieces that WriteDelimited hands to a sink, and SetDelimitedText
 * passes the splitting to TAPI_Common's Split.
 */
#include "foundation/requests/NameValueList.h"

#include <algorithm>

#include "foundation/base/API_Common.h"
#include "platform/Text.h"

namespace qgx {
namespace {

bool NameIs(std::string_view line, std::string_view name) {
  const auto eq = line.find('=');
  // The "=" must sit exactly at name.size(), so the length check rejects "ab=1" for the name "a"
  // before the letter-case comparison runs.
  if (eq == std::string_view::npos || eq != name.size()) return false;
  return platform::SameText(line.substr(0, eq), name);
}

// The number n of a name written prefix + std::to_string(n), or 0.
long long NumberAfter(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || !platform::SameText(name.substr(0, prefix.size()), prefix)) return 0;
  const std::string_view digits = name.substr(prefix.size());
  // digits cannot be empty because name is longer than prefix. At most 18 digits keeps n below
  // 10^18, which fits a long long. "Item01" gives 0, so it is never read as item 1.
  if (digits.size() > 18 || digits.front() == '0') return 0;  // no leading zero in to_string's form
  long long n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

int NameValueList::IndexOfName(std::string_view name) const {
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (NameIs(lines_[i], name)) return static_cast<int>(i);
  return -1;
}

std::string NameValueList::Values(std::string_view name) const {
  const int i = IndexOfName(name);
  // substr(name.size() + 1) is in range because NameIs found the "=" at name.size().
  return i < 0 ? std::string() : lines_[i].substr(name.size() + 1);
}

std::vector<std::string> NameValueList::NumberedValues(std::string_view prefix, int last) const {
  // A last of zero or less gives an empty result. With last = 5 and three lines, size is 3.
  const std::size_t size = last > 0 ? std::min(static_cast<std::size_t>(last), lines_.size()) : 0;
  std::vector<std::string> values(size);
  std::vector<bool> seen(size);  // the first line with a name wins, as in Values
  for (const std::string& line : lines_) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const long long n = NumberAfter(std::string_view(line).substr(0, eq), prefix);
    // Numbers above size are skipped, and so is any repeat of a number already taken.
    if (n < 1 || n > static_cast<long long>(size) || seen[n - 1]) continue;
    seen[n - 1] = true;
    values[n - 1] = line.substr(eq + 1);
  }
  return values;
}

void NameValueList::SetValue(std::string_view name, std::string_view value) {
  const int i = IndexOfName(name);
  // An empty value never becomes a "name=" line; it deletes the first matching line, or does
  // nothing if there is none.
  if (value.empty()) {
    if (i >= 0) lines_.erase(lines_.begin() + i);
    return;
  }
  std::string line = std::string(name) + "=" + std::string(value);
  if (i >= 0)
    lines_[i] = std::move(line);
  else
    lines_.push_back(std::move(line));
}

std::string NameValueList::DelimitedText(char delimiter) const {
  std::string out;
  WriteDelimited(delimiter, [&out](std::string_view piece) { out.append(piece); });
  return out;
}

void NameValueList::SetDelimitedText(std::string_view text, char delimiter) {
  TAPI_Common().Split(delimiter, std::string(text), lines_);
}

std::string NameValueList::Text(std::string_view separator) const {
  std::string out;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) out += separator;
    out += lines_[i];
  }
  return out;
}

}  // namespace qgx
