// LogTail: the kept part of a rolled-over log, which the platform's log
// appender cuts for every log of the system (platform/LogTail.h).
#pragma once

#include "platform/LogTail.h"

namespace qgx {

using platform::WriteKeptLogTail;

}  // namespace qgx
