// The recall jobs: unused tracking numbers go back to the back end, the
// gateway's own ranges outside qbQGX mode, the companion product's numbers
// in qbQGX mode.
//
// Not built yet: the jobs return at once and leave their events as they are.
#include "gateway/SubJobsThread.h"

namespace qgx::gateway {

void TSubJobsThread::TrackingNumber_Retrieve_qgx() {}

void TSubJobsThread::TrackingNumber_Retrieve_qbqgx(const std::string&) {}

void TSubJobsThread::RequestTrackingNumberRetrieve_qbqgx(const std::string& Mode) {
  Event_RetrieveTrackingNumber_qbqgx.SetEvent();
  RunTrackingNumberRetrieve_qbqgx(Mode);
}

void TSubJobsThread::RunTrackingNumberRetrieve_qbqgx(const std::string&) {}

}  // namespace qgx::gateway
