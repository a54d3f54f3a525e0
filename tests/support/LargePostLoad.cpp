/*
 * Puts a server process under many concurrent large form POSTs, one thread each, spread
 * round-robin over loopback peer addresses. The server's resident memory is read from /proc at the
 * start, at the peak and after the load, with answers counted as 200, 503 or failed. Describe
 * formats those figures as one line.
 */
#include "support/LargePostLoad.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "support/LoopbackHttp.h"

namespace qgx::test {
namespace {

// Finds the line that starts with "field:", for example "VmRSS:   1234 kB", and reads the number
// after the colon. stol skips the blanks and stops at " kB". A missing line gives 0.
long StatusField(int pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const std::string prefix = std::string(field) + ":";
  for (std::string line; std::getline(status, line);)
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  return 0;
}

// One POST from peer; the status code, 0 when none came back.
int Post(int port, const std::string& peer, const std::string& request) {
  // The connection comes from the given loopback peer address and waits up to 60 s for the reply.
  LoopbackConnection c(port, {.from = peer, .readTimeout = std::chrono::seconds(60)});
  if (!c.connected()) return 0;
  // A refused request is answered before its body is all sent: the send
  // stops there, the answer is read.
  c.SendWhileTaken(request);
  // Closing the write side marks the end of the request before the reply is read.
  c.ShutdownWrite();
  return ParseHttpReply(c.ReadAll()).status;
}

}  // namespace

long ResidentKb(int pid) { return StatusField(pid, "VmRSS"); }
long PeakResidentKb(int pid) { return StatusField(pid, "VmHWM"); }

LargePostFigures RunLargePostLoad(int port, int pid, const LargePostLoad& load) {
  const std::string form = "cmd=query_qgx_info&memo=";
  // The body is padded with 'x' to bodyBytes in total. The prefix is 24 bytes, so 1000 gives 976
  // x's, and std::min keeps a bodyBytes below 24 from underflowing, which sends just the prefix.
  const std::string request =
      HttpRequestText("POST", "/qgx", form + std::string(load.bodyBytes - std::min(form.size(), load.bodyBytes), 'x'),
                      "application/x-www-form-urlencoded");
  LargePostFigures figures;
  figures.startKb = ResidentKb(pid);
  // The clear_refs write resets the peak, so the VmHWM read after the load reflects this load
  // only.
  std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";  // the peak from now on
  std::atomic<int> ok = 0;
  std::atomic<int> refused = 0;
  std::atomic<int> failed = 0;
  std::vector<std::thread> clients;
  for (int i = 0; i < load.posts; ++i) {
    // Peer i is 127.0.0.(1 + i % peers). With peers 3, the addresses are .1, .2, .3, .1 and so on,
    // and std::max keeps a peers of 0 from dividing by zero.
    const std::string peer = "127.0.0." + std::to_string(1 + i % std::max(1, load.peers));
    // The peer is copied into each thread. The request and the counters are shared by reference
    // and outlive the threads, which are all joined below.
    clients.emplace_back([&, peer] {
      const int status = Post(port, peer, request);
      (status == 200 ? ok : status == 503 ? refused : failed)++;
    });
  }
  for (auto& c : clients) c.join();
  figures.peakKb = PeakResidentKb(pid);
  figures.answered200 = ok;
  figures.answered503 = refused;
  figures.failed = failed;
  const auto end = std::chrono::steady_clock::now();
  // Polls every 50 ms until growth over the start falls below fallBackKb or settle has passed.
  // fellBackIn records the time taken either way.
  for (;;) {
    figures.afterKb = ResidentKb(pid);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - end);
    figures.fellBackIn = took;
    if (figures.afterKb - figures.startKb < load.fallBackKb || took >= load.settle) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return figures;
}

// kB are shown as whole MB by integer division, and milliseconds as seconds with one decimal.
std::string Describe(const LargePostFigures& f) {
  char text[256];
  std::snprintf(text, sizeof text, "start %ld MB, peak %ld MB, after %ld MB (in %.1f s); 200: %d, 503: %d, failed: %d",
                f.startKb / 1024, f.peakKb / 1024, f.afterKb / 1024, f.fellBackIn.count() / 1000.0, f.answered200,
                f.answered503, f.failed);
  return text;
}

}  // namespace qgx::test
