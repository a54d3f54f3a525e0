// FormLook: how the main form shows which back end it works with: dark
// blue for production, dark red with "(沙箱測試模式)" for the sandbox.
#pragma once

#include <string>

namespace qgx::controlpanel {

struct TRgb {
  int r = 0, g = 0, b = 0;
};

struct TFormLook {
  TRgb color;
  std::string title;    // application title and form caption
  std::string heading;  // labTitle2
};

inline TFormLook FormLookFor(bool sandbox) {
  if (sandbox) return {{128, 0, 0}, "Quoba Gateway System 控制台 (沙箱測試模式)", "控制台 (沙箱測試模式)"};
  return {{0, 0, 64}, "Quoba Gateway System 控制台", "控制台"};
}

}  // namespace qgx::controlpanel
