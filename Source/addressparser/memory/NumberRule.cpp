/*
 * Evaluates the range and side tests of a Flag-coded number rule, for a plain number and for a
 * house-number key. Both return false when Flag is NULL, when its range kind is not 0, 1, 2, 4 or
 * 8, or when a bound the kind needs is NULL.
 */
#include "addressparser/memory/NumberRule.h"

namespace qgx::addressparser {
namespace {

// "Flag/16 = 0 or Flag/16 = 1 and x % 2 = 1 or Flag/16=2 and x %2 = 0"
bool AdmitsSide(std::int64_t flag, std::int64_t side) {
  // Integer division as in the statement: Flag 20 gives side 1 (odd only) with range kind 4.
  const std::int64_t parity = flag / 16;
  return parity == 0 || (parity == 1 && side % 2 == 1) || (parity == 2 && side % 2 == 0);
}

}  // namespace

bool AdmitsPlainNumber(OptionalNumber flag, OptionalNumber number1, OptionalNumber number2, std::int64_t x) {
  if (!flag) return false;
  bool range = false;
  // Kinds outside 0, 1, 2, 4 and 8 admit nothing.
  switch (*flag % 16) {
    case 0:
    case 8: range = true; break;
    case 1: range = number1 && x <= *number1; break;
    case 2: range = number1 && x >= *number1; break;
    case 4: range = number1 && number2 && x >= *number1 && x <= *number2; break;
    default: break;
  }
  return range && AdmitsSide(*flag, x);
}

bool AdmitsKeyedNumber(OptionalNumber flag, OptionalNumber number1, OptionalNumber dash1, OptionalNumber number2,
                       OptionalNumber dash2, std::int64_t key, std::int64_t side) {
  if (!flag) return false;
  bool range = false;
  switch (*flag % 16) {
    case 0:
    case 8: range = true; break;
    // A missing dash on an upper bound counts as 999: Number1 12 with no dash admits keys up to
    // 12999, that is, every dash of house 12.
    case 1: range = number1 && key <= *number1 * 1000 + dash1.value_or(999); break;
    case 2: range = number1 && key >= *number1 * 1000 + dash1.value_or(0); break;
    case 4:
      range = number1 && number2 && key >= *number1 * 1000 + dash1.value_or(0) &&
              key <= *number2 * 1000 + dash2.value_or(999);
      break;
    default: break;
  }
  return range && AdmitsSide(*flag, side);
}

}  // namespace qgx::addressparser
