/*
 * Checks ChildProcess against a probe program: arguments and environment arrive unchanged, the
 * child holds no stray descriptor, exit codes and both pipes behave, dropping a handle ends its
 * child, and the process listing shows the child by its program file. RunProbe is the shared path:
 * it spawns the probe with output piped, drains the pipe while polling for exit, and expects exit
 * code zero.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace qgx::platform {
namespace {

using namespace std::chrono_literals;

// The probe path is added as argument zero because the arguments form the child's whole argv.
// Program, arguments and output piping are always overwritten, while the caller's environment or
// folder settings are kept.
std::string RunProbe(std::vector<std::string> args, SpawnOptions options = {}) {
  options.program = QGX_CHILD_PROBE;
  args.insert(args.begin(), QGX_CHILD_PROBE);
  options.arguments = args;
  options.pipeOutput = true;
  ChildProcess child = ChildProcess::Spawn(options);
  std::string out;
  while (!child.WaitFor(10ms)) child.ReadAvailable(out);
  // One last read after exit picks up whatever was still in the pipe after the final poll.
  child.ReadAvailable(out);
  EXPECT_EQ(child.ExitCode(), 0);
  return out;
}

TEST(Process, ArgumentsEnvironmentAndFolderReachTheChildAsGiven) {
  // Shell syntax is no syntax here: every argument arrives verbatim.
  EXPECT_EQ(RunProbe({"args", "a b", "$(id)", "*", "; rm -rf x", "臺北"}),
            "[a b]\n[$(id)]\n[*]\n[; rm -rf x]\n[臺北]\n");

  SpawnOptions env;
  // An explicit environment replaces the parent's instead of adding to it, so the child then sees
  // PATH as unset.
  env.environment = std::vector<std::string>{"QGX_PROBE=yes"};
  EXPECT_EQ(RunProbe({"env", "QGX_PROBE"}, env), "yes");
  EXPECT_EQ(RunProbe({"env", "PATH"}, env), "<unset>");

  test::TempDir dir;
  SpawnOptions folder;
  folder.workingDirectory = dir.path().string();
  EXPECT_EQ(RunProbe({"cwd"}, folder), dir.path().string());

  // With output piped, the child's stderr goes into the same pipe as its stdout.
  EXPECT_EQ(RunProbe({"stderr", "to the same pipe"}), "to the same pipe");
}

TEST(Process, ChildInheritsNoDescriptorOfOurs) {
  // A descriptor without close-on-exec, as a library might leave one.
  const int fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  // The open fd above has no close-on-exec, and the probe still has to report "0".
  EXPECT_EQ(RunProbe({"fds"}), "0");
  ::close(fd);
}

TEST(Process, ExitCodesInputPipeAndMissingProgram) {
  SpawnOptions o;
  o.program = QGX_CHILD_PROBE;
  o.arguments = {QGX_CHILD_PROBE, "exit", "7"};
  ChildProcess exited = ChildProcess::Spawn(o);
  ASSERT_TRUE(exited.WaitFor(5s));
  EXPECT_EQ(exited.ExitCode(), 7);

  o.arguments = {QGX_CHILD_PROBE, "echo"};
  o.pipeInput = o.pipeOutput = true;
  ChildProcess echo = ChildProcess::Spawn(o);
  EXPECT_TRUE(echo.Input().Write("hello 世界"));
  // Closing our end gives the child end of input, so the echo probe can finish and exit.
  echo.Input().Close();
  ASSERT_TRUE(echo.WaitFor(5s));
  std::string out;
  echo.ReadAvailable(out);
  EXPECT_EQ(out, "hello 世界");
  // The child is gone: writing fails instead of raising SIGPIPE.
  EXPECT_FALSE(echo.Input().Write("more"));

  // A missing program must raise a SpawnError carrying errno ENOENT, not start a child that then
  // exits.
  o.program = "/nonexistent/qgx_program";
  try {
    ChildProcess::Spawn(o);
    FAIL() << "started a missing program";
  } catch (const SpawnError& e) {
    EXPECT_EQ(e.code(), ENOENT);
  }
}

TEST(Process, HandleEndsItsChildAndIdsBelowOneAreRefused) {
  SpawnOptions o;
  o.program = QGX_CHILD_PROBE;
  o.arguments = {QGX_CHILD_PROBE, "sleep", "30000"};
  int pid = 0;
  {
    // Leaving this block destroys the handle, and that must end the child; its pid is checked
    // below.
    ChildProcess child = ChildProcess::Spawn(o);
    pid = child.Id();
    EXPECT_TRUE(ProcessIsAlive(pid));
    EXPECT_FALSE(child.WaitFor(20ms));
  }
  EXPECT_FALSE(ProcessIsAlive(pid));

  // Ids 0 and -1 would name our process group and every process.
  EXPECT_FALSE(TerminateProcess(0));
  EXPECT_FALSE(TerminateProcess(-1));
  // Shows that the refused calls sent nothing to this process.
  EXPECT_TRUE(ProcessIsAlive(CurrentProcessId()));
}

TEST(Process, ListingShowsRunningChildByProgramFile) {
  SpawnOptions o;
  o.program = QGX_CHILD_PROBE;
  o.arguments = {QGX_CHILD_PROBE, "sleep", "30000"};
  ChildProcess child = ChildProcess::Spawn(o);
  bool found = false;
  for (const auto& p : ListProcesses()) {
    if (p.pid == child.Id()) {
      found = true;
      // exePath must hold the full probe path, and fileName only its last component.
      EXPECT_EQ(p.exePath, QGX_CHILD_PROBE);
      EXPECT_EQ(p.fileName, "qgx_child_probe");
    }
  }
  EXPECT_TRUE(found);
  child.Kill();
  // A death by signal is reported as 128 plus the signal number, so SIGKILL (9) gives 137.
  EXPECT_EQ(child.ExitCode(), 128 + SIGKILL);
}

}  // namespace
}  // namespace qgx::platform
