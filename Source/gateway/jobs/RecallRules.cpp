/*
 * Reads a customer's recall rules from the system configuration and forms the local dates the
 * recall jobs compare ranges with.
 */
#include "gateway/jobs/RecallRules.h"

#include <algorithm>
#include <cmath>

#include "foundation/base/DateTime.h"
#include "gateway/base/CommandContext.h"

namespace qgx::gateway {

RecallRules ReadRecallRules(const CommandContext& core, const std::string& customerId, const std::string& type) {
  RecallRules rules;
  rules.Single = core.GetSystemConfigInteger(customerId, type, "Single");
  rules.Safe = core.GetSystemConfigInteger(customerId, type, "Safe");
  rules.R_Day = core.GetSystemConfigInteger(customerId, type, "R_Day");
  rules.T_Day = core.GetSystemConfigInteger(customerId, type, "T_Day");
  return rules;
}

std::string LocalDateBefore(platform::Clock& clock, std::int64_t days) {
  static const double first = EncodeDate(1, 1, 1);
  static const double last = EncodeDate(9999, 12, 31);
  // Floors the local time to its day, subtracts the count and clamps the result to the
  // representable years; for example, now = 100.7 with days = 3 gives day 97, and days = -2 gives
  // day 102.
  const double day = std::clamp(std::floor(clock.Now()) - static_cast<double>(days), first, last);
  return DateTimeText(day).substr(0, 10);
}

}  // namespace qgx::gateway
