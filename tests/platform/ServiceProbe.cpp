// A small service program for the ServiceManager and ServiceHost tests.
// PROBE_FILE receives "start" and "stop" lines as the handlers run;
// PROBE_START_GATE names a file the start handler waits for (at most
// 60 s), so that a test sees the start pending for as long as it needs.
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/ServiceHost.h"

namespace {
void Note(const char* what) {
  if (const char* file = std::getenv("PROBE_FILE"))
    std::ofstream(file, std::ios::app) << what << " " << ::getpid() << "\n";
}
}  // namespace

int main(int argc, char** argv) {
  qgx::platform::ServiceHandlers handlers{
      [] {
        if (const char* gate = std::getenv("PROBE_START_GATE")) {
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
          while (!std::filesystem::exists(gate) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Note("start");
      },
      [] { Note("stop"); }};
  return qgx::platform::RunServiceHost("svcProbe", "Probe Service", handlers,
                                       std::vector<std::string>(argv + 1, argv + argc));
}
