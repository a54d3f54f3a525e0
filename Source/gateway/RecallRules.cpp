/*
 * Reads a customer's recall rules for a service type from four integer system-config tags, and
 * gives the local date some days before now as the first ten characters of its date-time text.
 */
#include "gateway/RecallRules.h"

#include <algorithm>
#include <cmath>

#include "foundation/DateTime.h"
#include "foundation/Exception.h"
#include "foundation/NumberText.h"
#include "gateway/QGX_SERVICE_Core.h"

namespace qgx::gateway {
namespace {

std::int32_t IntegerTag(TdmQGX_SERVICE_Core& core, const std::string& customerId, const std::string& type,
                        const char* tag) {
  std::string text;
  core.GetSystemConfigTag(customerId, type, tag, text);
  const auto value = TryStrToInt(text);
  // An empty or non-numeric tag raises, naming the text, the customer id joined to the type, and
  // the tag.
  if (!value) throw qgx::Exception("'" + text + "' is not a valid integer value (" + customerId + type + " " + tag + ")");
  return *value;
}

}  // namespace

RecallRules ReadRecallRules(TdmQGX_SERVICE_Core& core, const std::string& customerId, const std::string& type) {
  RecallRules rules;
  // Tags are read in this order; the first invalid one aborts the whole read and no partial rules
  // are returned.
  rules.Single = IntegerTag(core, customerId, type, "Single");
  rules.Safe = IntegerTag(core, customerId, type, "Safe");
  rules.R_Day = IntegerTag(core, customerId, type, "R_Day");
  rules.T_Day = IntegerTag(core, customerId, type, "T_Day");
  return rules;
}

std::string LocalDateBefore(platform::Clock& clock, std::int64_t days) {
  static const double first = EncodeDate(1, 1, 1);
  static const double last = EncodeDate(9999, 12, 31);
  // floor drops the time of day before the days are subtracted; the clamp keeps a negative or huge
  // days within years 1 to 9999, and days = -1 gives tomorrow.
  const double day = std::clamp(std::floor(clock.Now()) - static_cast<double>(days), first, last);
  return DateTimeText(day).substr(0, 10);
}

}  // namespace qgx::gateway
