/*
 * Helpers the street stages share: slicing the working text from Position, rewriting it for
 * numeral search, finding the index after a name, turning the record's numbers and lists into
 * statement keys, and copying row values. Key conversions give nullopt on malformed input, so a
 * stage runs no statement rather than bind a bad key.
 */
#include "addressparser/stages/StreetStage.h"

#include <algorithm>

#include "addressparser/stages/Stages.h"
#include "addressparser/text/ChineseNumerals.h"

namespace qgx::addressparser {
namespace {

bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::u16string_view UnconsumedText(const ParseResult& record) {
  const std::u16string_view work = FieldText(record.WorkAddress);
  // A negative Position counts as 0, and one beyond the end gives an empty view, so substr never
  // throws.
  const std::size_t at = static_cast<std::size_t>(std::max<std::int32_t>(record.Position, 0));
  return work.substr(std::min(at, work.size()));
}

std::u16string NumeralSearchText(std::u16string_view text) {
  std::u16string search(text);
  ToChineseNumerals(search);
  return search;
}

std::u16string_view LastCharacter(std::u16string_view name) {
  if (name.empty()) return name;
  // A trailing low surrogate ends a surrogate pair, so two code units are taken.
  const std::size_t units = name.size() >= 2 && IsLowSurrogate(name.back()) ? 2 : 1;
  return name.substr(name.size() - units);
}

std::optional<std::int32_t> IndexAfter(std::u16string_view text, std::u16string_view needle) {
  if (needle.empty()) return std::nullopt;
  const std::size_t at = text.find(needle);
  if (at == std::u16string_view::npos) return std::nullopt;
  return static_cast<std::int32_t>(at + needle.size());
}

bool IsFixedDistrictCity(const ParseResult& record) { return FieldText(record.NoFix) == u"Y"; }

std::optional<DivisionKeys> ReadDivisionKeys(const ParseResult& record) {
  DivisionKeys keys;
  auto city = KeySql(FieldText(record.CityNo));
  if (!city) return std::nullopt;
  keys.city = std::move(*city);
  if (!IsEmpty(record.CityAreaNo)) {
    auto area = KeySql(FieldText(record.CityAreaNo));
    if (!area) return std::nullopt;
    keys.area = std::move(*area);
  }
  return keys;
}

std::optional<std::string> OptionalKeyListSql(std::u16string_view field) {
  // An empty field is no error: it gives an empty string, leaving nullopt for a field that is not
  // a key list.
  if (field.empty()) return std::string();
  return KeyListSql(field);
}

void TakeDistrict(StageRows& source, ParseResult& record, const QueryRows& rows, std::size_t row, int column) {
  // The row's integer becomes a key; a NULL or malformed value yields nullopt and no lookup
  // happens.
  const std::optional<std::u16string> area = KeyFromValue(rows.Int(row, column));
  if (area) stages::LookupCityArea(&source, record, *area);
}

std::u16string RowKey(const QueryRows& rows, std::size_t row, int column) {
  return KeyFromValue(rows.Int(row, column)).value_or(std::u16string());
}

}  // namespace qgx::addressparser
