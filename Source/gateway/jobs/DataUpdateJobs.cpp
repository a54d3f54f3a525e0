// The data-update jobs of the job thread: the address database (download
// and swap), the code tables and the companion product's version. The work
// itself is in AddressDBDownload, AddressDBInstall, CodeTables and
// VornRelease; here each job gets its event, its log lines, its login and
// the thread's stop flag.
#include "gateway/jobs/SubJobsThread.h"

#include "gateway/jobs/AddressDBDownload.h"
#include "gateway/jobs/AddressDBInstall.h"
#include "gateway/jobs/BackEndLogin.h"
#include "gateway/jobs/CodeTables.h"
#include "gateway/jobs/VornRelease.h"

namespace qgx::gateway {
namespace {

BackEndLogin LinkLogin(const TSubJobsThread& thread) {
  return {thread.WebServiceHost, thread.LinkCustomerID, thread.LinkAuthCode};
}

}  // namespace

void TSubJobsThread::CheckAndDownloadAddressDB() {
  RunJob(Event_CheckAndDownloadAddressDB, "CheckAndDownloadAddressDB", JobNeeds::HostAndLink, [this] {
    CheckForNewAddressDB(Core(), LinkLogin(*this), StopFlag(), Event_UpdateLocalAddressDB);
  });
}

void TSubJobsThread::UpdateSystemConfig() {
  RunJob(Event_UpdateSystemConfig, "UpdateSystemConfig", JobNeeds::HostAndLink,
         [this] { UpdateCodeTables(Core(), LinkLogin(*this), [this] { return Terminated(); }); });
}

void TSubJobsThread::CheckVornVersion() {
  RunJob(Event_CheckVornVersion, "CheckVornVersion", JobNeeds::HostAndLink,
         [this] { CheckVornRelease(Core(), LinkLogin(*this), [this] { return Terminated(); }); });
}

void TSubJobsThread::UpdateLocalAddressDB() {
  RunJob(Event_UpdateLocalAddressDB, "UpdateLocalAddressDB", JobNeeds::Nothing, [this] { InstallNewAddressDB(Core()); });
}

}  // namespace qgx::gateway
