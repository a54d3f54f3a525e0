// BackEndLogin: the back-end host and the login under which a job of the job
// thread calls it (the link customer chosen by the customer check).
#pragma once

#include <string>

namespace qgx::gateway {

struct BackEndLogin {
  std::string host;  // "name[:port]", no scheme
  std::string customerId;
  std::string authCode;
};

}  // namespace qgx::gateway
