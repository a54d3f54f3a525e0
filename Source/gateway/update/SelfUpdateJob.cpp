// CheckAndDownloadQgx: the job thread's self-update from signed program
// packages. The job itself is gateway/update/SelfUpdate; this hands it the
// thread's fields and what it reads of the core module when it runs.
//
// It does not take the common form of RunJob: its gate (the 30 s spacing
// of downloads) comes before the Begin line, and its failure path removes
// the package and the folder after the Failed line.
#include "foundation/base/FileExt.h"
#include "foundation/programs/FileResInfo.h"
#include "gateway/core/QGX_SERVICE_Core.h"
#include "gateway/jobs/SubJobsThread.h"
#include "gateway/update/SelfUpdate.h"

namespace qgx::gateway {

void TSubJobsThread::CheckAndDownloadQgx() {
  SelfUpdateContext context{JobClock(),
                            Event_CheckAndDownloadQgx,
                            StopFlag(),
                            LastExecQgxUpdate,
                            LinkCustomerID,
                            LinkAuthCode,
                            [this] { CustomerCheck(false); },
                            [this] {
                              TdmQGX_SERVICE_Core& core = Core();
                              SelfUpdateSettings settings;
                              settings.WebServiceHost = WebServiceHost;
                              settings.qbQGX_Flag = qbQGX_Flag;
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
