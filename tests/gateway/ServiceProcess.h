// ServiceProcess: the real QGX_SERVICE program run in the foreground on a
// test's program folder (QGX_APP_DIR), for the end-to-end tests.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "GatewayFixture.h"
#include "platform/Process.h"

namespace qgx::gateway::test {

// Gives the program folder dir (which must hold Data/) the stand-in address
// library and an empty address database, so that the service's binding is
// created at any hour: the schedule step creates it anew before 03:00, and
// a step whose binding fails ends before its customer check and top-ups.
void UseStandInAddressLibrary(const std::string& dir);

class ServiceProcess {
 public:
  // Kills a program still running (a test that failed before stopping it).
  ~ServiceProcess();

  // Starts the program and waits until it answers on port; the test fails
  // when it ends or stays silent for within. A wrapper (a program and its
  // first arguments, such as prlimit and its limits) runs the program.
  void Start(int port, std::chrono::seconds within, const std::vector<std::string>& wrapper = {});
  // SIGTERM, then waits for the program to end; false when it did not end
  // within the time. True at once when it is not running.
  bool Stop(std::chrono::seconds within);

  platform::ChildProcess& Process() { return process_; }

 private:
  platform::ChildProcess process_;
};

}  // namespace qgx::gateway::test
