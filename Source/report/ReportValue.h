// ReportValue: what the value callback answers for one report variable.
// Waybill variables are texts, but for the delivery month and day, which
// are numbers so that a template's display format can pad them.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace qgx::report {

using ReportValue = std::variant<std::string, std::uint32_t>;

// The value as a text: a number in decimal, a text as it is.
std::string ValueText(const ReportValue& value);

}  // namespace qgx::report
