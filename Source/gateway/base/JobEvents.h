// TSubJobsEvents: the eleven manual-reset events of the job thread, one per
// job. A job does its work only while its event is signalled and resets it
// itself; the schedule step and the commands signal them. Every operation
// on an event is thread-safe.
#pragma once

#include "platform/Event.h"

namespace qgx::gateway {

struct TSubJobsEvents {
  platform::TEvent Event_ScheduleWork;  // forces a schedule step before the interval has passed
  platform::TEvent Event_CheckAndDownloadQgx;
  platform::TEvent Event_CheckAndDownloadAddressDB;
  platform::TEvent Event_CheckCustomerInfo;
  platform::TEvent Event_CheckVornVersion;
  platform::TEvent Event_UpdateLocalAddressDB;
  platform::TEvent Event_UpdateWaybillIDRange_New;
  platform::TEvent Event_UploadOBT;
  platform::TEvent Event_RetrieveTrackingNumber_qbqgx;
  platform::TEvent Event_RetrieveTrackingNumber_qgx;
  platform::TEvent Event_UpdateSystemConfig;
};

}  // namespace qgx::gateway
