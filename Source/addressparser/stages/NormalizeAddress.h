// NormalizeAddress: the character normalisation that every parse applies to
// its working text before the stages search it.
//
// Before the first 號 the blanks, apostrophes and ideographic spaces go (a
// text without 號 keeps its blanks); then every row of the TransferChar table
// replaces its WordIn by its WordOut, row after row in table order.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace qgx::addressparser {

// One row of the TransferChar table; the texts belong to the caller.
struct TransferRule {
  std::u16string_view wordIn;
  std::u16string_view wordOut;
};

// A row never makes the text longer than this, nor replaces more often: a
// table row whose output re-creates its input must not grow the text for ever.
inline constexpr std::size_t kNormalizeMaxUnits = 1024;
inline constexpr std::size_t kNormalizeMaxReplacementsPerRow = 1024;

// The normalised text, not yet cut to the record's width.
std::u16string NormalizeAddressText(std::u16string_view text, std::span<const TransferRule> rules);

}  // namespace qgx::addressparser
