#include "ServiceProcess.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "GatewayFixture.h"
#include "foundation/settings/QGX_Common.h"
#include "foundation/settings/XmlIni.h"

namespace qgx::gateway::test {

using namespace std::chrono_literals;

void WriteServiceSettings(const std::string& dir, int port,
                          const std::vector<std::pair<std::string, std::string>>& extra) {
  std::filesystem::copy_file(std::string(QGX_DIST_DIR) + "/Data/QGX_Config_Default.xi",
                             dir + "Data/QGX_Config_Default.xi");
  std::vector<TConfigChange> changes = {{"Admin", "QGXPort", std::to_string(port)},
                                        {"Admin", "reView", "true"},
                                        {"Admin", "InternetOnline", "false"}};
  for (const auto& [key, value] : extra) changes.push_back({"Admin", key, value});
  TXmlIni settings;
  UpdateConfigFile(settings, changes);
}

void UseStandInAddressLibrary(const std::string& dir) {
  std::filesystem::copy_file(QGX_FAKE_MAPULO, dir + "libMapulo.so");
  std::ofstream(dir + "Data/address.sqlite");  // the stand-in needs the file, an empty one is a sound database
}

ServiceProcess::~ServiceProcess() {
  if (process_.Id() != 0 && process_.Running()) process_.Kill();
}

void ServiceProcess::Start(int port, std::chrono::seconds within, const std::vector<std::string>& wrapper) {
  if (wrapper.empty()) {
    process_ = platform::ChildProcess::Spawn(
        {.program = QGX_SERVICE_PROGRAM, .arguments = {"QGX_SERVICE", "--foreground"}});
  } else {
    std::vector<std::string> arguments = wrapper;
    arguments.insert(arguments.end(), {QGX_SERVICE_PROGRAM, "--foreground"});
    process_ = platform::ChildProcess::Spawn({.program = wrapper.front(), .arguments = arguments});
  }
  const auto end = std::chrono::steady_clock::now() + within;
  while (HttpExchange(port, "GET", "/favicon.ico").status != 200) {
    ASSERT_TRUE(process_.Running()) << "QGX_SERVICE ended";
    ASSERT_LT(std::chrono::steady_clock::now(), end) << "QGX_SERVICE does not answer";
    std::this_thread::sleep_for(20ms);
  }
}

bool ServiceProcess::Stop(std::chrono::seconds within) {
  if (process_.Id() == 0 || !process_.Running()) return true;
  ::kill(process_.Id(), SIGTERM);
  return process_.WaitFor(within);
}

}  // namespace qgx::gateway::test
