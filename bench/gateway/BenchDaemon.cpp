/*
 * Prepares a temporary program folder for the QGX_SERVICE of a given dist folder, starts that
 * service as a child process and stops it again on destruction. The library and the defaults file
 * come from dist, the address database from the full-size folder. The main database is built
 * through BenchGateway, which also chooses the port.
 */
#include "BenchDaemon.h"

#include <signal.h>

#include <chrono>
#include <thread>

#include "foundation/settings/QGX_Common.h"
#include "foundation/settings/XmlIni.h"

namespace qgx::bench {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

BenchDaemon::BenchDaemon(const std::string& prefix, const fs::path& dist) : folder_(prefix) {
  const fs::path dir = folder_.Dir().path();
  fs::copy_file(dist / "libMapulo.so", dir / "libMapulo.so");
  // The copies into Data work because folder_, constructed first, has already created Data;
  // copy_file throws if a target already exists.
  fs::copy_file(FullScaleDir() / "address.sqlite", dir / "Data/address.sqlite");
  fs::copy_file(dist / "Data/QGX_Config_Default.xi", dir / "Data/QGX_Config_Default.xi");
  folder_.CreateMainDatabase();
  TXmlIni settings;
  UpdateConfigFile(settings, {{"Admin", "QGXPort", std::to_string(folder_.Port())},
                              {"Admin", "reView", "true"},
                              {"Admin", "InternetOnline", "false"},
                              {"Admin", "MaxCountAddrParsing", "100"}});
  process_ = platform::ChildProcess::Spawn(
      {.program = (dist / "QGX_SERVICE").string(), .arguments = {"QGX_SERVICE", "--foreground"}});
  // The wait ends when the service answers, when its process exits, or after 60 seconds; the
  // constructor does not throw on a timeout, so callers check for an answer themselves.
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (!PostForm(Port(), "cmd=query_address_version").starts_with("status=OK") && process_.Running() &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(20ms);
}

BenchDaemon::~BenchDaemon() {
  if (process_.Running()) {
    ::kill(process_.Id(), SIGTERM);
    // SIGTERM gives the service 30 seconds to shut down before it is killed outright.
    if (!process_.WaitFor(30s)) process_.Kill();
  }
}

}  // namespace qgx::bench
