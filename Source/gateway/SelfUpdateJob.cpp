// CheckAndDownloadQgx: the job thread's self-update from signed program
// packages.
//
// Not built yet: the job returns at once and leaves its event as it is.
#include "gateway/SubJobsThread.h"

namespace qgx::gateway {

void TSubJobsThread::CheckAndDownloadQgx() {}

}  // namespace qgx::gateway
