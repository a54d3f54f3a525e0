// BenchDaemon: the real QGX_SERVICE of a program folder (the build's, or
// another build's dist folder) running on a temporary copy with its
// library, the full-size address database and the main database, offline,
// up to 100 addresses a request; stopped (SIGTERM) when the object goes.
#pragma once

#include <filesystem>
#include <string>

#include "BenchGateway.h"
#include "platform/Process.h"

namespace qgx::bench {

class BenchDaemon {
 public:
  // Starts dist's QGX_SERVICE and waits (up to a minute) until it answers
  // query_address_version.
  BenchDaemon(const std::string& prefix, const std::filesystem::path& dist);
  ~BenchDaemon();
  BenchDaemon(const BenchDaemon&) = delete;
  BenchDaemon& operator=(const BenchDaemon&) = delete;

  int Port() const { return folder_.Port(); }
  bool Running() { return process_.Running(); }
  const std::filesystem::path& Dir() const { return folder_.Dir().path(); }

 private:
  BenchGateway folder_;
  platform::ChildProcess process_;
};

}  // namespace qgx::bench
