/*
 * Runs QGX_SERVICE in the foreground, either directly or through a wrapper command, and polls
 * until it answers or exits. Start waits for a 200 reply to GET /favicon.ico. Stop sends SIGTERM
 * and waits a bounded time. The destructor kills any process that is still running, so Start must
 * come before the other calls have anything to act on.
 */
#include "ServiceProcess.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "support/WaitUntil.h"

namespace qgx::gateway::test {

void UseStandInAddressLibrary(const std::string& dir) {
  // With default options copy_file throws if libMapulo.so already exists, so this runs once per
  // folder; dir must end with a separator, since the paths are joined by plain concatenation.
  std::filesystem::copy_file(QGX_FAKE_MAPULO, dir + "libMapulo.so");
  std::ofstream(dir + "Data/address.sqlite");  // the stand-in needs the file, an empty one is a sound database
}

ServiceProcess::~ServiceProcess() {
  if (process_.Id() != 0 && process_.Running()) process_.Kill();
}

void ServiceProcess::Start(int port, std::chrono::seconds within, const std::vector<std::string>& wrapper) {
  if (wrapper.empty()) {
    process_ =
        platform::ChildProcess::Spawn({.program = QGX_SERVICE_PROGRAM, .arguments = {"QGX_SERVICE", "--foreground"}});
  } else {
    std::vector<std::string> arguments = wrapper;
    // The wrapper's own words come first and its front is the program run, e.g. {prlimit,
    // --nofile=1024:1024} gives prlimit --nofile=1024:1024 <service> --foreground.
    arguments.insert(arguments.end(), {QGX_SERVICE_PROGRAM, "--foreground"});
    process_ = platform::ChildProcess::Spawn({.program = wrapper.front(), .arguments = arguments});
  }
  bool ended = false;
  const bool answers = qgx::test::WaitUntil(
      [&] {
        // Records an exit inside the poll, so a service that dies ends the wait at once instead of
        // after within, and the assertion below can name that case apart from silence.
        ended = !process_.Running();
        return ended || HttpExchange(port, "GET", "/favicon.ico").status == 200;
      },
      within);
  ASSERT_FALSE(ended) << "QGX_SERVICE ended";
  ASSERT_TRUE(answers) << "QGX_SERVICE does not answer";
}

bool ServiceProcess::Stop(std::chrono::seconds within) {
  // An Id of 0 means Start never spawned anything, so there is nothing to stop and the call counts
  // as success.
  if (process_.Id() == 0 || !process_.Running()) return true;
  ::kill(process_.Id(), SIGTERM);
  return process_.WaitFor(within);
}

}  // namespace qgx::gateway::test
