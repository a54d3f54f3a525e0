/*
 * Checks that text is decimal numbers joined by single commas, turns accepted text into ASCII
 * statement text, and builds such lists within a width. KeyListBuilder writes each value through
 * KeyFromValue and stops at the first key that does not fit.
 */
#include "addressparser/stages/KeyList.h"

namespace qgx::addressparser {
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::string Ascii(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  // Reached only after IsKeyList or IsKey accepted the text, so every unit is a digit or comma and
  // fits one char.
  for (char16_t c : text) out += static_cast<char>(c);
  return out;
}

}  // namespace

bool IsKeyList(std::u16string_view text) {
  bool inNumber = false;
  for (char16_t c : text) {
    if (IsDigit(c)) {
      inNumber = true;
    } else if (c == u',' && inNumber) {
      inNumber = false;
    } else {
      return false;
    }
  }
  // Ending outside a number rejects empty text and a trailing comma; "1,,2" fails at its second
  // comma.
  return inNumber;
}

bool IsKey(std::u16string_view text) { return IsKeyList(text) && text.find(u',') == std::u16string_view::npos; }

std::optional<std::string> KeyListSql(std::u16string_view text) {
  if (!IsKeyList(text)) return std::nullopt;
  return Ascii(text);
}

std::optional<std::string> KeySql(std::u16string_view text) {
  if (!IsKey(text)) return std::nullopt;
  return Ascii(text);
}

std::optional<std::u16string> KeyFromValue(std::optional<std::int64_t> value) {
  if (!value || *value < 0) return std::nullopt;
  const std::string digits = std::to_string(*value);
  return std::u16string(digits.begin(), digits.end());
}

void KeyListBuilder::Add(std::optional<std::int64_t> value) {
  if (full_) return;
  const std::optional<std::u16string> key = KeyFromValue(value);
  if (!key) return;
  // Text "12" plus key "345" needs 4 units; with maxUnits 5, 2+4 exceeds 5, so the list ends full.
  const std::size_t needed = key->size() + (text_.empty() ? 0 : 1);
  if (text_.size() + needed > maxUnits_) {
    full_ = true;
    return;
  }
  if (!text_.empty()) text_ += u',';
  text_ += *key;
}

}  // namespace qgx::addressparser
