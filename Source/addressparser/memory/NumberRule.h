// NumberRule: the number rule of Neighbor and AddressNumber rows, as the
// statements test it. Flag % 16 is the range kind (0 and 8 any number, 1 up
// to Number1, 2 from Number1, 4 from Number1 to Number2), Flag / 16 the side
// (0 both, 1 odd, 2 even); both in SQLite's integer arithmetic, and any
// NULL they meet makes the test fail.
#pragma once

#include <cstdint>
#include <optional>

namespace qgx::addressparser {

using OptionalNumber = std::optional<std::int64_t>;

// The test on a plain number x (a neighbourhood number, a lane or alley
// number standing for the house number), whose own parity decides the side.
bool AdmitsPlainNumber(OptionalNumber flag, OptionalNumber number1, OptionalNumber number2, std::int64_t x);

// The test on the house-number key (number × 1000 + dash) against bounds of
// number × 1000 + dash, a missing dash counting as 0 for a lower and 999 for
// an upper bound; side is the house number whose parity decides the side.
// REQUIRES: the bounds are small enough not to overflow (|n| below 10^12).
bool AdmitsKeyedNumber(OptionalNumber flag, OptionalNumber number1, OptionalNumber dash1, OptionalNumber number2,
                       OptionalNumber dash2, std::int64_t key, std::int64_t side);

}  // namespace qgx::addressparser
