// DateText: the desktop client writes its dates and times in its files,
// logs and activity rows with the system's FormatDateTime.
#pragma once

#include "foundation/base/DateTime.h"

namespace qgx::client {

using qgx::FormatDate;
using qgx::FormatDateTime;

}  // namespace qgx::client
