// LogScope: the "<name> Begin." and "<name> End." records around a command or
// a job step. The Begin record goes out when the scope is made, the End
// record when it ends: on every exit (EndOn::AnyExit), or only when it ends
// without an exception (EndOn::Return, for the steps whose failure has its
// own record instead).
#pragma once

#include <exception>
#include <string>

namespace qgx::gateway {

class LogScope {
 public:
  enum class EndOn { AnyExit, Return };

  // "<name> Begin." now, "<name> End." at the end.
  explicit LogScope(const std::string& name, EndOn endOn = EndOn::AnyExit);
  // The two records as given, for the steps whose texts differ otherwise.
  LogScope(const std::string& begin, std::string end, EndOn endOn = EndOn::AnyExit);
  ~LogScope();
  LogScope(const LogScope&) = delete;
  LogScope& operator=(const LogScope&) = delete;

 private:
  std::string end_;
  EndOn endOn_;
  int exceptions_ = std::uncaught_exceptions();
};

}  // namespace qgx::gateway
