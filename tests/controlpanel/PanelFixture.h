// PanelFixture: a temporary program folder for the control panel (the built
// defaults file in Data/, QGX_APP_DIR pointing at it, a supervisor root of
// its own in QGX_SERVICE_ROOT), a manual clock and recording dialogs.
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RecordingDialogs.h"
#include "controlpanel/QGX_SETUP_Data.h"
#include "support/ManualClock.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace qgx::controlpanel::test {

class PanelFixture : public ::testing::Test {
 protected:
  PanelFixture();

  // The program folder with a trailing "/".
  std::string Dir() const { return app_.path().string() + "/"; }
  // A data module on the folder, with the manual clock and the test's supervisor.
  std::unique_ptr<TdmQGX_SETUP> MakeDm();
  // Sets keys of section Admin in the settings file.
  void SetAdmin(const std::vector<std::pair<std::string, std::string>>& values);
  std::string StoredPassword();
  // Links the program as <program folder>/QGX_SERVICE.
  void LinkServiceProgram(const std::string& program);
  // Links program (the tests' hanging service), registers it and starts it
  // with HANG_STOP_MS = stopMs; true once it runs.
  bool StartHangingService(const std::string& program, const std::string& stopMs);
  // What `f` raises, or "<no failure>".
  static std::string Message(const std::function<void()>& f) {
    try {
      f();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "<no failure>";
  }

  qgx::test::TempDir app_{"qgx_panel_app"};
  qgx::test::TempDir root_{"qgx_panel_root"};
  qgx::test::ScopedEnv appDir_{"QGX_APP_DIR", app_.path().string()};
  qgx::test::ScopedEnv serviceRoot_{"QGX_SERVICE_ROOT", (root_.path() / "services").string()};
  qgx::test::ManualClock clock_;
  RecordingDialogs dialogs_;
};

}  // namespace qgx::controlpanel::test
