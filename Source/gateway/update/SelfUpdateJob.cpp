// CheckAndDownloadQgx: the job thread's self-update from signed program
// packages. The job itself is gateway/update/SelfUpdate; this hands it the
// thread's fields and what it reads of the core module when it runs.
//
// It does not take the common form of the job table: its gate (the 30 s
// spacing of downloads) comes before the Begin line, and its failure path
// removes the package and the folder after the Failed line.
#include "foundation/base/FileExt.h"
#include "foundation/programs/FileResInfo.h"
#include "gateway/base/CoreSettings.h"
#include "gateway/jobs/JobThreadContext.h"
#include "gateway/jobs/Jobs.h"
#include "gateway/update/SelfUpdate.h"

namespace qgx::gateway {

void jobs::CheckAndDownloadQgx(JobThreadContext& ctx) {
  SelfUpdateContext context{ctx.clock(),
                            ctx.Events().Event_CheckAndDownloadQgx,
                            ctx.StopFlag(),
                            ctx.LastExecQgxUpdate(),
                            ctx.LinkCustomerID(),
                            ctx.LinkAuthCode(),
                            [&ctx] { ctx.CustomerCheck(false); },
                            [&ctx] {
                              const JobCoreContext& core = ctx.Core();
                              SelfUpdateSettings settings;
                              settings.WebServiceHost = ctx.WebServiceHost();
                              settings.qbQGX_Flag = ctx.qbQGX_Flag();
                              settings.QgxCheckVersion = core.Settings().FQgxCheckVersion;
                              settings.RunningFileVersion = GetFileVersionText();
                              settings.ProgramDir = GetAppDir();
                              settings.TempDir = GetTempDir();
                              settings.PublicKey = core.Config().Text(kUpdatePublicKeySection, kUpdatePublicKeyName);
                              return settings;
                            }};
  gateway::CheckAndDownloadQgx(context);
}

}  // namespace qgx::gateway
