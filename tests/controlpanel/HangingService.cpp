// A stand-in for QGX_SERVICE that takes HANG_STOP_MS (default 5000) to
// stop, for the tests of a service that stays in the stop-pending state.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/ServiceHost.h"

int main(int argc, char** argv) {
  qgx::platform::ServiceHandlers handlers{
      [] {},
      [] {
        const char* ms = std::getenv("HANG_STOP_MS");
        std::this_thread::sleep_for(std::chrono::milliseconds(ms ? std::atoi(ms) : 5000));
      }};
  return qgx::platform::RunServiceHost("svcQGX_SERVICE", "Quoba Gateway System Service", handlers,
                                       std::vector<std::string>(argv + 1, argv + argc));
}
