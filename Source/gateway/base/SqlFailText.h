// The log text of a failed main-database statement, the statement quoted.
#pragma once

#include <string>

namespace qgx::gateway {

std::string SqlFailText(const std::string& sql);

}  // namespace qgx::gateway
