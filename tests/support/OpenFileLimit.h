// OpenFileLimitRaised: this process's open-file limit raised to its hard
// limit for the scope of a test that opens thousands of connections, and
// given back at its end, however the test ends.
#pragma once

#include <sys/resource.h>

namespace qgx::test {

class OpenFileLimitRaised {
 public:
  OpenFileLimitRaised() {
    ok_ = ::getrlimit(RLIMIT_NOFILE, &saved_) == 0;
    rlimit raised = saved_;
    raised.rlim_cur = raised.rlim_max;
    ok_ = ok_ && ::setrlimit(RLIMIT_NOFILE, &raised) == 0;
  }
  ~OpenFileLimitRaised() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  OpenFileLimitRaised(const OpenFileLimitRaised&) = delete;
  OpenFileLimitRaised& operator=(const OpenFileLimitRaised&) = delete;

  // Whether the limit could be read and raised.
  bool Raised() const { return ok_; }
  rlim_t Hard() const { return saved_.rlim_max; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

}  // namespace qgx::test
