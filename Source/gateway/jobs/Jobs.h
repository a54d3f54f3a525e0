// The jobs of the job thread, one function each, defined in the files
// named; the job table (JobTable.cpp) says when and in which form each runs.
// The jobs of the pass take the job thread's context; the two that a
// command also runs on its own thread take only what any thread may use.
#pragma once

#include <cstdint>
#include <string>

namespace qgx::gateway {

class JobContext;
class JobThreadContext;

namespace jobs {

// ScheduleWork.cpp: the schedule step, due once an interval or when forced.
void ScheduleWork(JobThreadContext& ctx);
// DataUpdateJobs.cpp: the address database (download and swap), the code
// tables and the companion product's version.
void CheckAndDownloadAddressDB(JobThreadContext& ctx);
void UpdateSystemConfig(JobThreadContext& ctx);
void CheckVornVersion(JobThreadContext& ctx);
void UpdateLocalAddressDB(JobThreadContext& ctx);
// CustomerCheck.cpp: verifies every customer with an authorisation code,
// stores its dispatch rules and chooses the link customer; with Upload it
// also sends the daily version report. Never raises.
void CustomerCheck(JobThreadContext& ctx, bool Upload);
void CheckCustomerInfo(JobThreadContext& ctx);
// UploadOBT.cpp: the companion product's printed waybills to the back end.
void UploadOBT(JobThreadContext& ctx);
// TrackingNumberRetrieve_qbqgx.cpp: the companion recall of the pass, and
// its run for a command (the answer of JobRequests).
void TrackingNumber_Retrieve_qbqgx(JobThreadContext& ctx);
std::string RunTrackingNumberRetrieve_qbqgx(const JobContext& ctx, const std::string& Mode);
// TrackingNumberRetrieve.cpp: the recall of the gateway's own ranges.
void TrackingNumber_Retrieve_qgx(JobThreadContext& ctx);
// UpdateWaybillIDRange.cpp: the top-up of one customer ("ALL": of every
// customer), whatever the event says, and the top-ups the commands queued.
void UpdateWaybillIDRange_New(const JobContext& ctx, const std::string& CustomerID, const std::string& Code,
                              std::int32_t ReqAmount);
void RunQueuedWaybillTopUps(JobThreadContext& ctx);
// Range requests per type and run at most; a back end that grants in small
// steps serves the rest at the next run.
inline constexpr int kMaxRangeRequestsPerType = 20;
// SelfUpdateJob.cpp: the self-update from signed program packages.
void CheckAndDownloadQgx(JobThreadContext& ctx);

}  // namespace jobs
}  // namespace qgx::gateway
