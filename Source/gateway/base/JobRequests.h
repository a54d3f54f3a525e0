// JobRequests: what the command threads may ask of the job thread, and all
// they see of it: signal one of its events (the job then runs in a next
// pass), run the top-up or the companion recall at once in their own
// thread, or leave a top-up to the next pass. TSubJobsThread implements it;
// every call is safe from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "gateway/base/JobEvents.h"

namespace qgx::gateway {

class JobRequests {
 public:
  // The job thread's events.
  virtual TSubJobsEvents& Events() = 0;

  // Signals the top-up's event and runs the top-up at once in the calling
  // thread. The run does not depend on the event still being set when it
  // starts, so a pass that resets it in between cannot swallow the request.
  virtual void RequestWaybillTopUp(const std::string& CustomerID, const std::string& Code, std::int32_t ReqAmount) = 0;
  // Leaves a top-up for the job thread's next pass (in either mode), for a
  // command that must not wait for it: its event is signalled, and requests
  // for the same customer and code before that pass become one, with the
  // largest amount.
  virtual void QueueWaybillTopUp(const std::string& CustomerID, const std::string& Code, std::int32_t ReqAmount) = 0;
  // Signals the companion recall's event and runs it at once in the calling
  // thread. Answers why the recall did not return everything it should
  // have: the message of the first step that failed or, in Mode "Y", that
  // there are free numbers but no customer to return them for, or how many
  // numbers of a type (any type) stayed free; empty when all went well.
  virtual std::string RequestTrackingNumberRetrieve_qbqgx(const std::string& Mode) = 0;
  // Set once the thread is told to stop; the runs above then start no
  // request to the back end, and a command that waits for their work ends
  // its wait on it.
  virtual platform::TEvent& StopEvent() = 0;

 protected:
  ~JobRequests() = default;
};

}  // namespace qgx::gateway
