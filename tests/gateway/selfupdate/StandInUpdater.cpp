// A stand-in for the updater program in the self-update tests. Started with
// a folder, it records next to its own program file (updater-record.txt) the
// argument it got and whether it leads a session of its own, then exits.
// Started with "--wait", it only sleeps (a running updater to be ended).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--wait") {
    std::this_thread::sleep_for(std::chrono::minutes(2));
    return 0;
  }
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const std::filesystem::path record = self.parent_path() / "updater-record.txt";
  const std::filesystem::path partial = self.parent_path() / "updater-record.part";
  {
    std::ofstream out(partial, std::ios::binary);
    out << "arguments=" << (argc - 1) << "\n";
    out << "folder=" << (argc > 1 ? argv[1] : "") << "\n";
    out << "session=" << (getsid(0) == getpid() ? "own" : "shared") << "\n";
    out << "group=" << (getpgrp() == getpid() ? "own" : "shared") << "\n";
  }
  // Whole or not at all, for the test that waits for it.
  std::filesystem::rename(partial, record);
  return 0;
}
