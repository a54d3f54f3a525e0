// TimeText: the "YYYY-MM-DD HH:NN:SS" form in which the control panel writes
// times into the main database (create_time, db_version).
#pragma once

#include <string>

#include "foundation/DateTime.h"

namespace qgx::maindb {

std::string TimeText(TDateTime value);

}  // namespace qgx::maindb
