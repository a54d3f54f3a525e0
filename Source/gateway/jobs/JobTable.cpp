#include "gateway/jobs/JobTable.h"

#include "gateway/jobs/JobThreadContext.h"
#include "gateway/jobs/Jobs.h"

namespace qgx::gateway {

const JobTable& StandardJobTable() {
  using E = TSubJobsEvents;
  static const JobTable table{
      {
          {"ScheduleWork", &E::Event_ScheduleWork, JobMode::Both, JobForm::Own, jobs::ScheduleWork},
          {"CheckAndDownloadAddressDB", &E::Event_CheckAndDownloadAddressDB, JobMode::Both, JobForm::CommonHostAndLink,
           jobs::CheckAndDownloadAddressDB},
          {"UpdateSystemConfig", &E::Event_UpdateSystemConfig, JobMode::Both, JobForm::CommonHostAndLink,
           jobs::UpdateSystemConfig},
          {"CheckCustomerInfo", &E::Event_CheckCustomerInfo, JobMode::Both, JobForm::CommonHost,
           jobs::CheckCustomerInfo},
          {"CheckVornVersion", &E::Event_CheckVornVersion, JobMode::qgx, JobForm::CommonHostAndLink,
           jobs::CheckVornVersion},
          {"UpdateLocalAddressDB", &E::Event_UpdateLocalAddressDB, JobMode::Both, JobForm::Common,
           jobs::UpdateLocalAddressDB},
          // The upload posts to the core's host itself, so it needs none of the thread's.
          {"UploadOBT", &E::Event_UploadOBT, JobMode::qbqgx, JobForm::Common, jobs::UploadOBT},
          {"TrackingNumber_Retrieve_qbqgx", &E::Event_RetrieveTrackingNumber_qbqgx, JobMode::qbqgx, JobForm::Own,
           jobs::TrackingNumber_Retrieve_qbqgx},
          {"TrackingNumber_Retrieve_qgx", &E::Event_RetrieveTrackingNumber_qgx, JobMode::qgx, JobForm::Own,
           jobs::TrackingNumber_Retrieve_qgx},
          // The top-ups with a customer run where they are asked for (the
          // schedule step's, a command's); the pass runs those the commands
          // queued, in either mode, whatever the event says.
          {"UpdateWaybillIDRange_New", &E::Event_UpdateWaybillIDRange_New, JobMode::Both, JobForm::Own,
           jobs::RunQueuedWaybillTopUps},
          {"CheckAndDownloadQgx", &E::Event_CheckAndDownloadQgx, JobMode::Both, JobForm::Own,
           jobs::CheckAndDownloadQgx},
      },
      jobs::CustomerCheck,
      jobs::UpdateWaybillIDRange_New,
      jobs::RunTrackingNumberRetrieve_qbqgx,
  };
  return table;
}

}  // namespace qgx::gateway
