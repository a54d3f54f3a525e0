// gateway_test_host <settings file>: the gateway's core module in a process
// of its own, for the tests that need a daemon they can kill. It runs the
// same core as QGX_SERVICE on the program folder of QGX_APP_DIR, with its
// settings read from a plain file of "Section.Key=value" lines, and stops on
// SIGTERM or SIGINT. Test tooling, not part of the product.
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/FileExt.h"
#include "foundation/LogFunc.h"
#include "gateway/CoreSettings.h"
#include "gateway/QGX_SERVICE_Core.h"

namespace {

class FileSettings final : public qgx::gateway::CoreSettings {
 public:
  explicit FileSettings(std::string path) : path_(std::move(path)) {}
  void Load() override {
    std::lock_guard lock(mutex_);
    values_.clear();
    std::ifstream in(path_);
    for (std::string line; std::getline(in, line);) {
      const auto dot = line.find('.');
      const auto eq = line.find('=');
      if (dot == std::string::npos || eq == std::string::npos || dot > eq) continue;
      values_[{line.substr(0, dot), line.substr(dot + 1, eq - dot - 1)}] = line.substr(eq + 1);
    }
  }
  void Save() override {
    std::lock_guard lock(mutex_);
    std::ofstream out(path_, std::ios::trunc);
    for (const auto& [key, value] : values_) out << key.first << '.' << key.second << '=' << value << '\n';
  }
  bool HasKey(const std::string& s, const std::string& k) override {
    std::lock_guard lock(mutex_);
    return values_.count({s, k}) > 0;
  }
  std::string Text(const std::string& s, const std::string& k) override {
    std::lock_guard lock(mutex_);
    return values_[{s, k}];
  }
  bool AsBool(const std::string& s, const std::string& k) override {
    const std::string v = Text(s, k);
    return v == "true" || v == "True" || v == "1";
  }
  std::int32_t AsInteger(const std::string& s, const std::string& k) override {
    return static_cast<std::int32_t>(std::atoi(Text(s, k).c_str()));
  }
  void SetText(const std::string& s, const std::string& k, const std::string& v) override {
    std::lock_guard lock(mutex_);
    values_[{s, k}] = v;
  }

 private:
  std::mutex mutex_;
  std::string path_;
  std::map<std::pair<std::string, std::string>, std::string> values_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <settings file>\n", argv[0]);
    return 2;
  }
  // Blocked before any thread starts, so that only sigwait below sees them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  qgx::LogStart();
  qgx::ForceDirs(qgx::GetAppDir() + "Data", false);
  qgx::ForceDirs(qgx::GetAppDir() + "Log", false);
  auto core = std::make_unique<qgx::gateway::TdmQGX_SERVICE_Core>(std::make_unique<FileSettings>(argv[1]));
  qgx::gateway::dmQGX_SERVICE_Core = core.get();
  int sig = 0;
  sigwait(&stop, &sig);
  qgx::gateway::dmQGX_SERVICE_Core = nullptr;
  core.reset();
  return 0;
}
