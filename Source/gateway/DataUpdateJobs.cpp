// The data-update jobs of the job thread: the address database (download
// and swap), the code tables and the companion product's version.
//
// Not built yet: each job returns at once and leaves its event as it is.
#include "gateway/SubJobsThread.h"

namespace qgx::gateway {

void TSubJobsThread::CheckAndDownloadAddressDB() {}

void TSubJobsThread::UpdateSystemConfig() {}

void TSubJobsThread::CheckVornVersion() {}

void TSubJobsThread::UpdateLocalAddressDB() {}

}  // namespace qgx::gateway
