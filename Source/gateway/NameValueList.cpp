/*
 * Keeps an ordered list of name=value lines. Names match case-insensitively up to the first '=',
 * and an empty value removes a line. The list renders either as delimited text with quoting or as
 * plain lines joined by a separator.
 */
#include "gateway/NameValueList.h"

#include <algorithm>
#include <cctype>

namespace qgx::gateway {
namespace {

// Matches only when the first '=' sits exactly at name.size() and the text before it equals name
// ignoring case; "Count=5" matches "count", "counter=5" does not, and a line without '=' never
// matches.
bool NameIs(std::string_view line, std::string_view name) {
  const auto eq = line.find('=');
  if (eq == std::string_view::npos || eq != name.size()) return false;
  return std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

// Returns the first match, so a later line with the same name is never found; -1 when none
// matches.
int NameValueList::IndexOfName(std::string_view name) const {
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (NameIs(lines_[i], name)) return static_cast<int>(i);
  return -1;
}

std::string NameValueList::Values(std::string_view name) const {
  const int i = IndexOfName(name);
  // Cuts after the name and its '=', so "qbqgx=true" gives "true"; a missing name gives an empty
  // string.
  return i < 0 ? std::string() : lines_[i].substr(name.size() + 1);
}

void NameValueList::SetValue(std::string_view name, std::string_view value) {
  const int i = IndexOfName(name);
  // An empty value deletes the line rather than storing "name=", so Values cannot tell removed
  // from never set.
  if (value.empty()) {
    if (i >= 0) lines_.erase(lines_.begin() + i);
    return;
  }
  // The stored line takes the caller's spelling of name, replacing the old line's letter case.
  std::string line = std::string(name) + "=" + std::string(value);
  if (i >= 0)
    lines_[i] = std::move(line);
  else
    lines_.push_back(std::move(line));
}

std::string NameValueList::DelimitedText(char delimiter) const {
  // A single empty line renders as two quote marks so that it does not vanish as empty text.
  if (lines_.size() == 1 && lines_[0].empty()) return "\"\"";
  std::string out;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) out += delimiter;
    const std::string& line = lines_[i];
    // Any byte up to space, a quote or the delimiter forces quoting; a=b c becomes "a=b c", and
    // inner quotes are doubled.
    const bool quote = std::any_of(line.begin(), line.end(), [&](char c) {
      return static_cast<unsigned char>(c) <= 32 || c == '"' || c == delimiter;
    });
    if (!quote) {
      out += line;
      continue;
    }
    out += '"';
    for (char c : line) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

std::string NameValueList::Text(std::string_view separator) const {
  std::string out;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) out += separator;
    out += lines_[i];
  }
  return out;
}

}  // namespace qgx::gateway
