/*
 * Tests both ServiceManager back ends. The supervisor keeps each service in a folder named after
 * it under the services root, with state and pid files that the tests read or forge. It drives the
 * probe through create, start, stop and remove; the probe writes "start" and "stop" notes to
 * PROBE_FILE, and PROBE_START_GATE holds its start pending. The systemd back end runs through an
 * injected runner that records each systemctl argv and answers show queries, and its unit text is
 * checked with systemd-analyze when that tool is present.
 */
#include "platform/ServiceManager.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/FileText.h"
#include "support/Requires.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace qgx::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using qgx::test::ReadFile;

// Polls QueryState until it equals want, for at most timeout, because states change asynchronously
// after Start and Stop.
bool WaitFor(ServiceManager& sm, const std::string& name, ServiceState want, std::chrono::milliseconds timeout = 10s) {
  return qgx::test::WaitUntil([&] { return sm.QueryState(name) == want; }, timeout);
}

class SupervisorTest : public ::testing::Test {
 protected:
  // PROBE_FILE is set before any start so the probe, inheriting this environment, writes its notes
  // there. The gate variable is cleared so a value left over from another test cannot stall the
  // start.
  void SetUp() override {
    ::setenv("PROBE_FILE", notes_.c_str(), 1);
    ::unsetenv("PROBE_START_GATE");
    sm_ = ServiceManager::OpenSupervisor(dir_ / "services");
  }
  // A probe still running would outlive its temporary folder, so it is stopped and waited for
  // first.
  void TearDown() override {
    if (sm_->QueryState("svcProbe") != ServiceState::NotExists &&
        sm_->QueryState("svcProbe") != ServiceState::Stopped) {
      sm_->Stop("svcProbe");
      WaitFor(*sm_, "svcProbe", ServiceState::Stopped);
    }
    ::unsetenv("PROBE_FILE");
  }
  // The fourth field is autoStart, as the config checks show.
  ServiceConfig Probe() const { return {"svcProbe", "Probe Service", QGX_SERVICE_PROBE, true}; }

  // Declared before notes_, which is built from it; members are initialised in declaration order.
  test::TempDir dir_{"qgx_supervisor"};
  std::string notes_ = dir_ / "notes.txt";
  std::unique_ptr<ServiceManager> sm_;
};

TEST_F(SupervisorTest, LifecycleGoesThroughEveryStateAndRunsBothHandlers) {
  EXPECT_EQ(sm_->QueryState("svcProbe"), ServiceState::NotExists);
  EXPECT_FALSE(sm_->QueryConfig("svcProbe"));
  sm_->Create(Probe());
  const auto config = sm_->QueryConfig("svcProbe");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->displayName, "Probe Service");
  EXPECT_EQ(config->programPath, QGX_SERVICE_PROBE);
  EXPECT_TRUE(config->autoStart);
  // A newly created service starts out stopped.
  EXPECT_EQ(sm_->QueryState("svcProbe"), ServiceState::Stopped);

  // The start handler waits for the gate: the start stays pending until
  // the test has seen it so.
  const std::string gate = dir_ / "start.gate";
  ::setenv("PROBE_START_GATE", gate.c_str(), 1);
  sm_->Start("svcProbe");
  EXPECT_TRUE(WaitFor(*sm_, "svcProbe", ServiceState::StartPending));
  // Creating the gate file releases the waiting start handler.
  std::ofstream(gate).flush();
  EXPECT_TRUE(WaitFor(*sm_, "svcProbe", ServiceState::Running));
  sm_->Start("svcProbe");  // already running: nothing happens
  sm_->Stop("svcProbe");
  EXPECT_TRUE(WaitFor(*sm_, "svcProbe", ServiceState::Stopped));
  const std::string notes = ReadFile(notes_);
  // "start" must be the first note and appear only once, so the second Start did not run the
  // handler again.
  EXPECT_EQ(notes.find("start"), 0u) << notes;
  EXPECT_NE(notes.find("stop"), std::string::npos) << notes;
  EXPECT_EQ(notes.find("start", 1), std::string::npos) << "started once only: " << notes;

  sm_->Remove("svcProbe");
  EXPECT_EQ(sm_->QueryState("svcProbe"), ServiceState::NotExists);
  // Removing a service that no longer exists is not an error.
  EXPECT_NO_THROW(sm_->Remove("svcProbe"));
}

// A killed service leaves "running" in its state file and a pid that the
// system may hand to another process; neither may pass for a live service.
TEST_F(SupervisorTest, ADeadServiceIsStoppedWhateverItsFilesSay) {
  sm_->Create(Probe());
  sm_->Start("svcProbe");
  ASSERT_TRUE(WaitFor(*sm_, "svcProbe", ServiceState::Running));
  // The pid file begins with the process id; a start time follows it, as the forged line below
  // shows.
  std::istringstream pidText(ReadFile(dir_ / "services/svcProbe/pid"));
  pid_t pid = 0;
  pidText >> pid;
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  // The death is noticed even though the state file still says running.
  EXPECT_TRUE(WaitFor(*sm_, "svcProbe", ServiceState::Stopped));
  EXPECT_EQ(ReadFile(dir_ / "services/svcProbe/state"), "running\n");

  // The pid now names a live process (this test), with the old start time.
  std::ofstream(dir_ / "services/svcProbe/pid") << ::getpid() << " 1\n";
  // The pid names a live process, but its start time does not match, so it must not count as the
  // service.
  EXPECT_EQ(sm_->QueryState("svcProbe"), ServiceState::Stopped);
  EXPECT_NO_THROW(sm_->Stop("svcProbe"));  // stopped: nobody is signalled
  sm_->Start("svcProbe");                  // and it starts again
  EXPECT_TRUE(WaitFor(*sm_, "svcProbe", ServiceState::Running));
}

TEST_F(SupervisorTest, RefusesWhatWouldBreakARegistration) {
  sm_->Create(Probe());
  // A second Create under the same name throws.
  EXPECT_THROW(sm_->Create(Probe()), ServiceManagerError);
  // Names with a separator, a leading dot or no text at all could leave the services folder or
  // hide in it, so both Create and QueryState must reject them.
  for (const char* bad : {"../escape", "a/b", ".hidden", ""}) {
    ServiceConfig c = Probe();
    c.name = bad;
    EXPECT_THROW(sm_->Create(c), ServiceManagerError) << bad;
    EXPECT_THROW(sm_->QueryState(bad), ServiceManagerError) << bad;
  }
  EXPECT_FALSE(fs::exists(dir_ / "escape"));
  ServiceConfig missing = Probe();
  missing.name = "svcMissing";
  missing.programPath = dir_ / "no_such_program";
  // A program path that does not exist is refused at Create.
  EXPECT_THROW(sm_->Create(missing), ServiceManagerError);
  EXPECT_THROW(sm_->Start("svcNeverCreated"), ServiceManagerError);

  // A registered program that cannot be executed fails its start.
  std::ofstream(dir_ / "not_a_program") << "text";
  ServiceConfig text = Probe();
  text.name = "svcText";
  text.programPath = dir_ / "not_a_program";
  sm_->Create(text);
  // The text file registers, but its start throws and the service stays stopped.
  EXPECT_THROW(sm_->Start("svcText"), ServiceManagerError);
  EXPECT_EQ(sm_->QueryState("svcText"), ServiceState::Stopped);

  sm_->Start("svcProbe");
  ASSERT_TRUE(WaitFor(*sm_, "svcProbe", ServiceState::Running));
  // A running service cannot be removed.
  EXPECT_THROW(sm_->Remove("svcProbe"), ServiceManagerError);
}

// Runs the probe directly. When started is given, it returns at once with the child's pid stored
// there for the caller to signal and reap. Otherwise it waits and returns the exit status, or -1
// when the child did not exit normally; 127 marks a failed execv.
int RunProbe(const std::vector<std::string>& args, pid_t* started = nullptr) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>(QGX_SERVICE_PROBE)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(QGX_SERVICE_PROBE, argv.data());
    ::_exit(127);
  }
  if (started != nullptr) {
    *started = pid;
    return 0;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SupervisorTest, HostSwitchesRegisterAndRemoveTheProgramItself) {
  ::setenv("QGX_SERVICE_ROOT", (dir_ / "services").c_str(), 1);
  // Switches are matched regardless of case and of a "/", "-" or missing prefix, as the spellings
  // in this test show.
  EXPECT_EQ(RunProbe({"INSTALL", "SILENT"}), 0);
  const auto config = sm_->QueryConfig("svcProbe");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->displayName, "Probe Service");
  EXPECT_EQ(fs::canonical(config->programPath), fs::canonical(QGX_SERVICE_PROBE));
  EXPECT_TRUE(config->autoStart);
  // Exit code 1 reports the failed install.
  EXPECT_EQ(RunProbe({"/install", "/silent"}), 1);  // exists already
  EXPECT_EQ(RunProbe({"-Uninstall", "-Silent"}), 0);
  EXPECT_EQ(sm_->QueryState("svcProbe"), ServiceState::NotExists);
  ::unsetenv("QGX_SERVICE_ROOT");
  EXPECT_EQ(RunProbe({}), 1);  // no service manager started it
}

TEST_F(SupervisorTest, ForegroundRunStopsOnSigintOrSigtermWithExitCodeZero) {
  for (int sig : {SIGINT, SIGTERM}) {
    fs::remove(notes_);
    pid_t pid = 0;
    RunProbe({"--foreground"}, &pid);
    // Its handlers are in place once it has started.
    ASSERT_TRUE(qgx::test::WaitUntil([&] { return ReadFile(notes_).find("start") != std::string::npos; })) << sig;
    ::kill(pid, sig);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Both signals must lead to a normal exit with status zero after the stop handler has written
    // its note.
    ASSERT_TRUE(WIFEXITED(status)) << sig;
    EXPECT_EQ(WEXITSTATUS(status), 0) << sig;
    EXPECT_NE(ReadFile(notes_).find("stop"), std::string::npos) << sig;
  }
}

// The systemd back end: the unit file and the systemctl calls.
TEST(SystemdServiceManagerTest, UnitFileVerifiesAndCallsGoThroughSystemctlArgv) {
  test::TempDir dir("qgx_systemd");
  std::vector<std::vector<std::string>> calls;
  std::string activeState = "inactive";
  // The runner stands in for running systemctl: it records argv and, for show, reports the unit as
  // loaded with activeState while the unit file exists, and as not-found otherwise. It returns 0
  // for every call.
  auto sm =
      ServiceManager::OpenSystemd(dir.path().string(), [&](const std::vector<std::string>& argv, std::string& out) {
        calls.push_back(argv);
        if (argv.size() > 1 && argv[1] == "show")
          out = fs::exists(dir / "svcProbe.service") ? "LoadState=loaded\nActiveState=" + activeState + "\n"
                                                     : "LoadState=not-found\nActiveState=inactive\n";
        return 0;
      });
  EXPECT_EQ(sm->QueryState("svcProbe"), ServiceState::NotExists);
  sm->Create({"svcProbe", "Quoba 100% Service", QGX_SERVICE_PROBE, true});
  const std::string unit = ReadFile(dir / "svcProbe.service");
  // systemd expands % specifiers in unit files, so a literal percent in the description is written
  // doubled.
  EXPECT_NE(unit.find("Description=Quoba 100%% Service\n"), std::string::npos) << unit;
  // The program path in ExecStart is written in quotes.
  EXPECT_NE(unit.find(std::string("ExecStart=\"") + QGX_SERVICE_PROBE + "\"\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("Type=notify\n"), std::string::npos);
  EXPECT_NE(unit.find("LimitNOFILE=65536\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("WantedBy=multi-user.target\n"), std::string::npos);
  const auto config = sm->QueryConfig("svcProbe");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->displayName, "Quoba 100% Service");
  EXPECT_EQ(config->programPath, QGX_SERVICE_PROBE);

  // Maps each ActiveState to a ServiceState; failed counts as Stopped.
  for (auto [state, want] : {std::pair{"active", ServiceState::Running},
                             {"activating", ServiceState::StartPending},
                             {"deactivating", ServiceState::StopPending},
                             {"failed", ServiceState::Stopped}}) {
    activeState = state;
    EXPECT_EQ(sm->QueryState("svcProbe"), want) << state;
  }
  activeState = "active";
  // Remove is refused while the unit is active.
  EXPECT_THROW(sm->Remove("svcProbe"), ServiceManagerError);
  activeState = "inactive";
  // Clears the log so that only the calls made by Start, Stop and Remove are compared.
  calls.clear();
  sm->Start("svcProbe");
  sm->Stop("svcProbe");
  sm->Remove("svcProbe");
  EXPECT_FALSE(fs::exists(dir / "svcProbe.service"));
  // Start and Stop pass --no-block, so they return without waiting for the job. Remove first shows
  // the unit to check that it is not running, then disables it and reloads the daemon.
  const std::vector<std::vector<std::string>> want = {
      {"systemctl", "start", "--no-block", "svcProbe.service"},
      {"systemctl", "stop", "--no-block", "svcProbe.service"},
      {"systemctl", "show", "svcProbe.service", "--property=LoadState,ActiveState"},
      {"systemctl", "disable", "svcProbe.service"},
      {"systemctl", "daemon-reload"}};
  EXPECT_EQ(calls, want);
  // A name containing a space or a slash is refused.
  EXPECT_THROW(sm->Create({"svc Probe/x", "d", QGX_SERVICE_PROBE, true}), ServiceManagerError);
}

TEST(SystemdServiceManagerTest, UnitTextPassesSystemdAnalyzeVerify) {
  // The test is skipped when systemd-analyze is not installed.
  QGX_REQUIRE_INSTALLED(std::system("command -v systemd-analyze >/dev/null 2>&1") == 0, "systemd-analyze");
  test::TempDir dir("qgx_unit");
  const std::string path = dir / "svcProbe.service";
  // SystemdUnitText builds the unit text on its own, with no manager needed.
  std::ofstream(path) << SystemdUnitText({"svcProbe", "Quoba Gateway System Service", QGX_SERVICE_PROBE, true});
  const std::string cmd = "systemd-analyze verify " + path + " > " + (dir / "out.txt") + " 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << ReadFile(dir / "out.txt");
}

}  // namespace
}  // namespace qgx::platform
