// A small service program for the ServiceManager and ServiceHost tests.
// PROBE_FILE receives "start" and "stop" lines as the handlers run;
// PROBE_START_MS delays the start handler.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/ServiceHost.h"

namespace {
void Note(const char* what) {
  if (const char* file = std::getenv("PROBE_FILE")) std::ofstream(file, std::ios::app) << what << " " << ::getpid() << "\n";
}
}  // namespace

int main(int argc, char** argv) {
  qgx::platform::ServiceHandlers handlers{
      [] {
        if (const char* ms = std::getenv("PROBE_START_MS"))
          std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
        Note("start");
      },
      [] { Note("stop"); }};
  return qgx::platform::RunServiceHost("svcProbe", "Probe Service", handlers,
                                       std::vector<std::string>(argv + 1, argv + argc));
}
