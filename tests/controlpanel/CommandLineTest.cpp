// QGX_SETUP's command line without a display: an unknown word is named with
// the usage, and the window face says plainly that it needs a display
// instead of ending in Qt's abort.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PanelFixture.h"
#include "platform/Process.h"

extern char** environ;

namespace qgx::controlpanel::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

class CommandLineTest : public PanelFixture {
 protected:
  // Runs QGX_SETUP with arguments in this environment without any display,
  // plus extra; its exit code and output.
  int RunSetup(const std::vector<std::string>& arguments, const std::vector<std::string>& extra, std::string& output) {
    std::vector<std::string> environment = extra;
    for (char** e = environ; *e != nullptr; ++e) {
      const bool display = std::strncmp(*e, "DISPLAY=", 8) == 0 || std::strncmp(*e, "WAYLAND_DISPLAY=", 16) == 0 ||
                           std::strncmp(*e, "QT_QPA_PLATFORM=", 16) == 0;
      if (!display) environment.emplace_back(*e);
    }
    std::vector<std::string> argv{"QGX_SETUP"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto child = platform::ChildProcess::Spawn(
        {.program = QGX_SETUP_PROGRAM, .arguments = argv, .environment = environment, .pipeOutput = true});
    while (!child.WaitFor(50ms)) child.ReadAvailable(output);
    child.ReadAvailable(output);
    return child.ExitCode().value_or(-1);
  }
};

TEST_F(CommandLineTest, WithoutADisplayTheWindowFaceSaysSoAndEndsWithExitCodeOne) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
  };
  const Case cases[] = {
      {"no word", {}, {}},
      {"an unknown word", {"strat"}, {}},
      {"a display named but not there", {}, {"DISPLAY=:987"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string output;
    EXPECT_EQ(RunSetup(c.arguments, c.environment, output), 1) << output;
    EXPECT_THAT(output, HasSubstr("QGX_SETUP: the window needs a display"));
    EXPECT_THAT(output, Not(HasSubstr("Aborted")));
    if (!c.arguments.empty()) {
      EXPECT_THAT(output, HasSubstr("\"strat\" is no word of QGX_SETUP."));
      EXPECT_THAT(output, HasSubstr("usage: QGX_SETUP [start | stop]"));
    }
  }
}

}  // namespace
}  // namespace qgx::controlpanel::test
