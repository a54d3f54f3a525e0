// qgx_child_probe: a small program that the process and version tests start
// as a child. The first argument names what it does:
//   sleep MS          sleep MS milliseconds, exit 0
//   waitfile PATH     wait until PATH exists (a minute at most), exit 0
//   exit CODE         exit with CODE
//   emit TOTAL PIECE  write TOTAL pattern bytes to stdout in pieces of PIECE bytes
//   echo              copy stdin to stdout until end of input
//   cwd               print the working folder
//   env NAME          print the value of NAME, or "<unset>"
//   args              print each further argument in brackets, one a line
//   stderr TEXT       write TEXT to standard error
//   fds               print how many descriptors above 2 are open
//   killname NAME     KillProcessByName(NAME, all, sparing itself), then print "alive"
// It also carries a version block (2.3.40.5) for the version reader's tests.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "foundation/programs/ProcUtils.h"

namespace {

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n <= 0) std::exit(3);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void Print(const std::string& text) { WriteAll(1, text.data(), text.size()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  if (mode == "sleep" && argc > 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(argv[2])));
    return 0;
  }
  if (mode == "waitfile" && argc > 2) {
    // The limit only keeps a forgotten child from lingering.
    struct stat st {};
    for (int i = 0; i < 12000 && ::stat(argv[2], &st) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 0;
  }
  if (mode == "exit" && argc > 2) return std::atoi(argv[2]);
  if (mode == "emit" && argc > 3) {
    const long total = std::atol(argv[2]);
    const long piece = std::atol(argv[3]);
    std::string chunk;
    for (long i = 0; i < total; ++i) {
      chunk += static_cast<char>('a' + i % 26);
      if (static_cast<long>(chunk.size()) == piece || i + 1 == total) {
        Print(chunk);
        chunk.clear();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    return 0;
  }
  if (mode == "echo") {
    char buffer[4096];
    ssize_t n;
    while ((n = read(0, buffer, sizeof buffer)) > 0) WriteAll(1, buffer, static_cast<std::size_t>(n));
    return 0;
  }
  if (mode == "cwd") {
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) == nullptr) return 4;
    Print(buffer);
    return 0;
  }
  if (mode == "env" && argc > 2) {
    const char* value = std::getenv(argv[2]);
    Print(value ? value : "<unset>");
    return 0;
  }
  if (mode == "args") {
    for (int i = 2; i < argc; ++i) Print(std::string("[") + argv[i] + "]\n");
    return 0;
  }
  if (mode == "stderr" && argc > 2) {
    WriteAll(2, argv[2], std::strlen(argv[2]));
    return 0;
  }
  if (mode == "fds") {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
      while (dirent* e = readdir(dir)) {
        const int fd = std::atoi(e->d_name);
        if (e->d_name[0] != '.' && fd > 2 && fd != dirfd(dir)) ++count;
      }
      closedir(dir);
    }
    Print(std::to_string(count));
    return 0;
  }
  if (mode == "killname" && argc > 2) {
    qgx::KillProcessByName(argv[2], true, true);
    Print("alive");
    return 0;
  }
  return 2;
}
