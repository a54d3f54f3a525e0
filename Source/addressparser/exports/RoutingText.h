// RoutingText: the routing-code texts of a post code and its base name,
// as Kemu5GetBasePostCodeW and Kemu5GetDashPostCodeW answer them.
#pragma once

#include <string>
#include <string_view>

namespace qgx::addressparser {

// "+" + base name + post code; "" when there is no post code.
std::string BasePostCodeText(std::string_view baseName, std::string_view postCode);

// Base name + "-" + the first three digits, + "-" + the last two for a
// five-digit post code; "" for a post code of neither three nor five digits.
std::string DashPostCodeText(std::string_view baseName, std::string_view postCode);

}  // namespace qgx::addressparser
