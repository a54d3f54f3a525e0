// JobThreadState: the job thread's own fields. Only the jobs of the
// thread's pass reach them, through a JobThreadContext, so they need no
// lock.
#pragma once

#include <cstdint>
#include <string>

namespace qgx::gateway {

struct JobThreadState {
  // Tick count at the start of the last schedule step; 0 = none yet.
  std::uint32_t LastScheduleWordTick = 0;
  // The date (midnight value) of the last daily customer check; 0 = never.
  double LastScheduleUploadTime = 0;
  // The customer under whose login the jobs call the back end.
  std::string LinkCustomerID;
  std::string LinkAuthCode;
  // The tick of the self-update's last download.
  std::uint32_t LastExecQgxUpdate = 0;
};

}  // namespace qgx::gateway
