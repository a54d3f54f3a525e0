// PeakRss: the peak resident size of a process, for tests that show what a
// request may make the server hold. The peak is the kernel's (VmHWM) and can
// be set back to the present size, so that one case does not see the peak
// of an earlier one.
#pragma once

#include <fstream>
#include <string>

#include "support/Sanitizers.h"

namespace qgx::test {

// The peak resident size of process pid ("self" for this one) so far, in kB.
inline long PeakRssKb(const std::string& pid = "self") {
  std::ifstream status("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// Whether a bound on the peak says what the code holds. Under the
// sanitizers it does not: freed memory waits in AddressSanitizer's
// quarantine and every allocation carries redzones and shadow memory, so
// the peak grows by far more than the code keeps.
inline constexpr bool kPeakRssBoundsHold = !kUnderSanitizers;

// Sets the peak of process pid back to its present resident size.
inline void ResetPeakRss(const std::string& pid = "self") { std::ofstream("/proc/" + pid + "/clear_refs") << "5"; }

}  // namespace qgx::test
