// The data-update jobs of the job thread: the address database (download
// and swap), the code tables and the companion product's version. The work
// itself is in AddressDBDownload, AddressDBInstall, CodeTables and
// VornRelease; here each job gets its login and the thread's stop flag (the
// job table gives it its event, its log lines and its needs).
#include "gateway/jobs/AddressDBDownload.h"
#include "gateway/jobs/AddressDBInstall.h"
#include "gateway/jobs/CodeTables.h"
#include "gateway/jobs/JobThreadContext.h"
#include "gateway/jobs/Jobs.h"
#include "gateway/jobs/VornRelease.h"

namespace qgx::gateway {

void jobs::CheckAndDownloadAddressDB(JobThreadContext& ctx) {
  CheckForNewAddressDB(ctx.Core(), ctx.LinkLogin(), ctx.StopFlag(), ctx.Events().Event_UpdateLocalAddressDB);
}

void jobs::UpdateSystemConfig(JobThreadContext& ctx) {
  UpdateCodeTables(ctx.Core(), ctx.LinkLogin(), [&ctx] { return ctx.Terminated(); });
}

void jobs::CheckVornVersion(JobThreadContext& ctx) {
  CheckVornRelease(ctx.Core(), ctx.LinkLogin(), [&ctx] { return ctx.Terminated(); });
}

void jobs::UpdateLocalAddressDB(JobThreadContext& ctx) { InstallNewAddressDB(ctx.Core()); }

}  // namespace qgx::gateway
