// KeyList: the database keys and comma-joined key lists that the street and
// house-number stages write into their statement texts ("CityNo =1",
// "RoadNo IN (1001,1002)").
//
// Keys are the only values spliced into a statement: everything taken from
// the address is bound. A key list is written only in the form this unit
// checks (decimal numbers joined by single commas), so a database or record
// value of any other form can never change a statement's meaning; lists are
// built so that a list cut to its field's width ends at a comma, never
// inside a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qgx::addressparser {

// True when text is one or more decimal numbers joined by single commas.
bool IsKeyList(std::u16string_view text);
// True when text is one decimal number.
bool IsKey(std::u16string_view text);

// text as statement text (ASCII) when it is a key list; nullopt otherwise.
std::optional<std::string> KeyListSql(std::u16string_view text);
// text as statement text when it is one key; nullopt otherwise.
std::optional<std::string> KeySql(std::u16string_view text);

// A database value as a key: a non-negative decimal integer written without
// leading zeros; nullopt for NULL, a negative number or any other text.
std::optional<std::u16string> KeyFromValue(std::optional<std::int64_t> value);

// Builds a key list of at most maxUnits characters.
class KeyListBuilder {
 public:
  explicit KeyListBuilder(std::size_t maxUnits) : maxUnits_(maxUnits) {}

  // Appends the key in decimal. A value that is no key (NULL, negative) is
  // skipped; the first key that would not fit whole ends the list, so the
  // list never holds part of a number and later keys are dropped too.
  void Add(std::optional<std::int64_t> value);

  const std::u16string& Text() const { return text_; }
  bool Empty() const { return text_.empty(); }

 private:
  std::size_t maxUnits_;
  bool full_ = false;
  std::u16string text_;
};

// The number of characters a field of width N holds (its terminator excluded).
template <std::size_t N>
constexpr std::size_t FieldCapacity(const char16_t (&)[N]) {
  return N - 1;
}

}  // namespace qgx::addressparser
