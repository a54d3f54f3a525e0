// RecallRules: what the two recall jobs read before they return numbers:
// the dispatch rules of a customer and type (stored by the customer check)
// as integers, and the local dates their age and deadline rules compare
// with. Safe on any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Clock.h"

namespace qgx::gateway {

class CommandContext;

struct RecallRules {
  std::int32_t Single = 0;  // batch size; the age rule needs a whole batch above Safe
  std::int32_t Safe = 0;    // numbers that stay with the customer
  std::int32_t R_Day = 0;   // age in days for the age rule
  std::int32_t T_Day = 0;   // deadline in days
};

// The four tags of the system_config row customerId + type, in the order
// Single, Safe, R_Day, T_Day. A tag that is not a signed 32-bit integer
// (an empty or missing one included) raises.
RecallRules ReadRecallRules(const CommandContext& core, const std::string& customerId, const std::string& type);

// The local date days before today on clock, as "YYYY-MM-DD" (a negative
// count lies ahead); held within the years 1 to 9999.
std::string LocalDateBefore(platform::Clock& clock, std::int64_t days);

}  // namespace qgx::gateway
