// LargePostLoad: many large form POSTs at once against a running gateway,
// from several loopback peers, with the service's resident size before, at
// the peak and after: the memory a burst of the largest requests costs and
// whether it goes back. Used by an end-to-end test and, at full size, by
// the benchmark program gateway_memory_load.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace qgx::test {

struct LargePostLoad {
  int posts = 24;                           // sent at once, each on its own connection
  std::size_t bodyBytes = 8 * 1024 * 1024;  // of each form body
  int peers = 4;                            // loopback addresses 127.0.0.1, .2, ...
  std::chrono::milliseconds settle{5000};   // at most, for the size to fall back
  long fallBackKb = 64 * 1024;              // "fallen back": within this of the start
};

struct LargePostFigures {
  int answered200 = 0;
  int answered503 = 0;
  int failed = 0;    // no status line came back
  long startKb = 0;  // resident size before the burst
  long peakKb = 0;   // the service's peak during it (VmHWM)
  long afterKb = 0;  // resident size once it fell back, or at the end of settle
  std::chrono::milliseconds fellBackIn{0};
};

// The resident size and its peak of process pid, in kB (0 when unknown).
long ResidentKb(int pid);
long PeakResidentKb(int pid);

// Sends load.posts POSTs of "cmd=query_qgx_info&memo=" and filler, of
// load.bodyBytes each, to port, and measures the service of pid.
LargePostFigures RunLargePostLoad(int port, int pid, const LargePostLoad& load);

// "start 70 MB, peak 250 MB, after 72 MB (in 1.2 s); 200: 30, 503: 170, failed: 0"
std::string Describe(const LargePostFigures& figures);

}  // namespace qgx::test
