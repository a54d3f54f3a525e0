// TimeText: the "YYYY-MM-DD HH:NN:SS" form in which the panel writes times
// into the databases (create_time, db_version).
#pragma once

#include <string>

#include "foundation/DateTime.h"

namespace qgx::controlpanel {

std::string TimeText(TDateTime value);

}  // namespace qgx::controlpanel
