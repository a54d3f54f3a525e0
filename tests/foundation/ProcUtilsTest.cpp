/*
 * Exercises the process helpers. TApplicationExec splits and rebuilds command lines and runs a
 * child with optional input and output pipes. It gathers output in a read cache drained by Read,
 * ReadLn and ReadBuf, and fires its OnExecute, OnReadPipeHasData and OnTerminate callbacks. RunApp
 * either waits with a time-out or returns while the child runs. FindProcessByExeName,
 * KillProcessByName and TerminateProcessById act on running processes. The children run
 * QGX_CHILD_PROBE, driven by command words such as exit, sleep, emit, echo, cwd, env, waitfile and
 * killname. Copies with their own names keep name searches to this test's children.
 */
#include "foundation/programs/ProcUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "foundation/base/Exception.h"
#include "platform/Process.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace qgx {
namespace {

using namespace std::chrono_literals;

TEST(ApplicationExec, CommandLineSplitsIntoProgramAndParameters) {
  struct Case {
    const char* commandLine;
    const char* exe;
    const char* params;
    const char* rebuilt;
  };
  // A quoted program keeps its inner blanks. Outer blanks and the blanks before the parameters are
  // dropped, while blanks inside the parameters stay. An unclosed quote does not quote: the split
  // falls at the first blank, and the quote stays in the program name.
  const Case cases[] = {
      {R"(  "/opt/my app/run" -a  "b c"  )", "/opt/my app/run", R"(-a  "b c")", R"("/opt/my app/run" -a  "b c")"},
      {"/usr/bin/tool", "/usr/bin/tool", "", R"("/usr/bin/tool")"},
      {"tool  x y ", "tool", "x y", R"("tool" x y)"},
      {R"("unclosed quote x)", R"("unclosed)", "quote x", R"(""unclosed" quote x)"},
      {R"(" x)", "\"", "x", R"(""" x)"},  // a blank right after the first character splits there
      {"   ", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commandLine);
    TApplicationExec exec;
    exec.SetCommandLine(c.commandLine);
    EXPECT_EQ(exec.ExeFileName(), c.exe);
    EXPECT_EQ(exec.Parameters(), c.params);
    EXPECT_EQ(exec.CommandLine(), c.rebuilt);
  }
  TApplicationExec exec;
  // The setters trim outer blanks, so the rebuilt line holds neither the blanks around the program
  // nor those around --x.
  exec.SetExeFileName(" /bin/prog ");
  exec.SetParameters("  --x ");
  EXPECT_EQ(exec.CommandLine(), R"("/bin/prog" --x)");
}

// Quotes the probe path so that a path with blanks still splits into program and parameters, then
// appends the probe's command words.
std::string Probe(const std::string& args) { return std::string("\"") + QGX_CHILD_PROBE + "\" " + args; }

TEST(RunApp, StartFailuresCarryCommandLineAndErrorCode) {
  const std::string missing = "/nonexistent/qgx_no_such_program --flag";
  try {
    // With a zero time-out the message shows the command line exactly as given; error code 2 is
    // ENOENT.
    RunApp(missing, false, 0);
    FAIL() << "no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Create process fail.\rCommand Line=" + missing +
                                         "\rError Code=2\rError Message=No such file or directory");
  }
  // Through the runner the failure shows the command line it built.
  try {
    // With a non-zero time-out the message shows the rebuilt line, with the program in quotes.
    RunApp(missing, false, 1000);
    FAIL() << "no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "Create process fail.\rCommand Line=\"/nonexistent/qgx_no_such_program\" "
              "--flag\rError Code=2\rError Message=No such file or directory");
  }
}

// A copy of the probe under a name no other test uses, so that searches by
// name see only this test's children.
class NamedProbe {
 public:
  // The name carries this process's id, so concurrent runs of the suite neither find nor kill each
  // other's copies.
  explicit NamedProbe(const std::string& name) {
    path_ = dir_ / (name + "_" + std::to_string(platform::CurrentProcessId()));
    std::filesystem::copy_file(QGX_CHILD_PROBE, path_);
  }
  const std::string& path() const { return path_; }
  // Only the file name, which is what the find and kill helpers match against.
  std::string name() const { return std::filesystem::path(path_).filename().string(); }
  platform::ChildProcess Start(std::vector<std::string> args) const {
    platform::SpawnOptions o;
    o.program = path_;
    // The path becomes argv[0] ahead of the caller's arguments, because Spawn is given the full
    // argument vector.
    args.insert(args.begin(), path_);
    o.arguments = std::move(args);
    return platform::ChildProcess::Spawn(o);
  }

 private:
  test::TempDir dir_;
  std::string path_;
};

TEST(RunApp, WaitsForExitCodeOrEndsTheChildAtTheTimeOut) {
  EXPECT_EQ(RunApp(Probe("exit 5"), false, 10000), 5);

  NamedProbe sleeper("qgx_runapp_sleeper");
  const auto started = std::chrono::steady_clock::now();
  // The child would sleep 60 seconds; at the 1000 ms time-out RunApp gives -1 and must end the
  // child itself.
  EXPECT_EQ(RunApp("\"" + sleeper.path() + "\" sleep 60000", false, 1000), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << "RunApp waited for the child's own end";
  // 0 means no process of that name was found, so the child ended before RunApp returned.
  EXPECT_EQ(FindProcessByExeName(sleeper.name(), true), 0) << "the child outlived RunApp";
}

TEST(RunApp, WithoutWaitStartsTheChildOnItsOwn) {
  NamedProbe detached("qgx_runapp_detached");
  test::TempDir signals;
  const std::string go = signals / "go";
  // The child runs until the test lets it go: RunApp must return while it runs.
  EXPECT_EQ(RunApp("\"" + detached.path() + "\" waitfile \"" + go + "\"", false, 0), 0);
  int pid = 0;
  // WaitUntil polls the condition; the lambda stores the found id in pid, so the checks below use
  // it.
  ASSERT_TRUE(test::WaitUntil([&] { return (pid = FindProcessByExeName(detached.name(), true)) != 0; }))
      << "the child never ran";
  EXPECT_TRUE(platform::ProcessIsAlive(pid));
  // Creating the go file is the signal the waiting child looks for.
  std::ofstream(go).put('x');
  // It ends by itself and is collected: its process entry goes (a zombie would keep it).
  EXPECT_TRUE(test::WaitUntil([&] { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }))
      << "the child stayed as a zombie or never ended";
}

TEST(RunApp, OutputArrivesWholeAndInOrder) {
  std::string expected;
  // The 26 letters cycle over 10000 bytes, so a lost or reordered chunk changes the text.
  for (int i = 0; i < 10000; ++i) expected += static_cast<char>('a' + i % 26);

  std::vector<std::string> output;
  // All the output arrives as one entry of the vector, not one entry per read.
  EXPECT_EQ(RunApp(Probe("emit 10000 7"), false, 20000, &output), 0);
  ASSERT_EQ(output.size(), 1u);
  EXPECT_EQ(output[0], expected);

  TApplicationExec exec;
  exec.SetCommandLine(Probe("emit 10000 13"));
  std::atomic<int> terminated = 0;
  exec.SetOnTerminate([&](TApplicationExec&) { ++terminated; });
  exec.Execute();
  std::string collected, piece;
  // With a 5 ms bound WaitFor gives false while the child runs, so output is drained piece by
  // piece during the run.
  while (!exec.WaitFor(false, 5)) {
    if (exec.Read(piece)) collected += piece;
  }
  // Output cached between the last read and the child's end is picked up here.
  if (exec.Read(piece)) collected += piece;
  EXPECT_EQ(collected, expected);
  EXPECT_EQ(exec.ExitCode(), 0);
  // The counter is atomic because the callback may run on a thread other than the test's.
  EXPECT_EQ(terminated, 1);
  EXPECT_FALSE(exec.Read(piece));
}

TEST(ApplicationExec, LinesBuffersAndInputPipe) {
  TApplicationExec exec;
  exec.SetCommandLine(Probe("echo"));
  exec.Execute();
  EXPECT_TRUE(exec.WriteLn("first line"));
  EXPECT_TRUE(exec.WriteLn("第二行"));
  // WriteLn of an empty text reports false.
  EXPECT_FALSE(exec.WriteLn(""));
  EXPECT_TRUE(exec.Write("no end yet"));
  // The echo comes back through the child and the monitor's polling: on a
  // loaded machine that takes a while, so the bound is generous.
  ASSERT_TRUE(test::WaitUntil([&] { return exec.CurrentReadCacheSize() >= 33; })) << exec.CurrentReadCacheSize();

  std::string line;
  ASSERT_TRUE(exec.ReadLn(line));
  EXPECT_EQ(line, "first line");
  ASSERT_TRUE(exec.ReadLn(line));
  EXPECT_EQ(line, "第二行");
  EXPECT_FALSE(exec.ReadLn(line));  // "no end yet" has no line end

  char buffer[4];
  std::uint32_t size = sizeof buffer;
  ASSERT_TRUE(exec.ReadBuf(buffer, size));
  // ReadBuf takes at most size bytes and sets size to the count read; taking 4 of the 10 remaining
  // bytes leaves 6.
  EXPECT_EQ(std::string(buffer, size), "no e");
  size = 0;
  // A request for zero bytes reports false.
  EXPECT_FALSE(exec.ReadBuf(buffer, size));
  EXPECT_EQ(exec.CurrentReadCacheSize(), 6u);
  exec.ClearReadCache();
  EXPECT_EQ(exec.CurrentReadCacheSize(), 0u);

  // Settings are frozen while the child runs.
  exec.SetCommandLine("other");
  // The ignored SetCommandLine leaves the running child's program in place.
  EXPECT_EQ(exec.ExeFileName(), QGX_CHILD_PROBE);
  EXPECT_TRUE(exec.Active());
  exec.Terminate();
  EXPECT_FALSE(exec.Active());
  // A child ended by Terminate reports -1, the same value a timed-out RunApp gives.
  EXPECT_EQ(exec.ExitCode(), -1);
  EXPECT_FALSE(exec.Write("after the end"));
}

TEST(ApplicationExec, FolderAndEnvironmentOfTheChild) {
  test::TempDir dir;
  TApplicationExec exec;
  exec.SetCommandLine(Probe("cwd"));
  exec.SetCurrentDirectory(dir.path().string());
  exec.Execute();
  // True once the child has ended within 10 seconds; its output stays in the cache for Read.
  ASSERT_TRUE(exec.WaitFor(false, 10000));
  std::string text;
  exec.Read(text);
  EXPECT_EQ(text, dir.path().string());

  exec.SetCurrentDirectory(dir / "missing");  // falls back to the program's folder
  exec.SetCommandLine(Probe("env QGX_X"));
  exec.SetEnvironment({"QGX_X=1"});
  // The same object runs a second child once the first has ended, with the settings changed in
  // between.
  exec.Execute();
  ASSERT_TRUE(exec.WaitFor(false, 10000));
  exec.Read(text);
  EXPECT_EQ(text, "1");
}

TEST(ApplicationExec, SettingsAndEventsOfARunByApplicationName) {
  test::TempDir dir;
  TApplicationExec exec;
  EXPECT_EQ(exec.ApplicationName(), "");
  EXPECT_EQ(exec.Priority(), TAppExecPriority::aepNormal);
  EXPECT_FALSE(exec.Show());
  EXPECT_TRUE(exec.UseInputPipe());
  EXPECT_TRUE(exec.UseOutputPipe());

  // With an application name the command line only gives the arguments:
  // its first word is the child's argv[0], not the program started.
  exec.SetApplicationName(QGX_CHILD_PROBE);
  exec.SetCommandLine("stand-in args one two");
  exec.SetPriority(TAppExecPriority::aepIdel);
  exec.SetShow(true);
  exec.SetUseInputPipe(false);
  exec.SetEnvironment({"QGX_X=1"});
  // The blanks around the folder are trimmed, as the getter shows below.
  exec.SetCurrentDirectory("  " + dir.path().string() + " ");
  std::atomic<int> executed = 0, dataReady = 0;
  exec.SetOnExecute([&](TApplicationExec&) { ++executed; });
  exec.SetOnReadPipeHasData([&](TApplicationExec&) { ++dataReady; });
  EXPECT_EQ(exec.ApplicationName(), QGX_CHILD_PROBE);
  EXPECT_EQ(exec.Priority(), TAppExecPriority::aepIdel);
  EXPECT_TRUE(exec.Show());
  EXPECT_FALSE(exec.UseInputPipe());
  EXPECT_EQ(exec.Environment(), std::vector<std::string>{"QGX_X=1"});
  EXPECT_EQ(exec.CurrentDirectory(), dir.path().string());

  exec.Execute();
  ASSERT_TRUE(exec.WaitFor(false, 10000));
  std::string text;
  exec.Read(text);
  // argv[1], the word args, is the probe's command, and each later argument is printed in
  // brackets; the first word reached only argv[0].
  EXPECT_EQ(text, "[one]\n[two]\n");
  EXPECT_EQ(exec.ExitCode(), 0);
  EXPECT_EQ(executed, 1);
  EXPECT_GE(dataReady, 1);  // at the latest once the child has ended
}

TEST(ProcessByName, KillMatchesExactFileNameAndSparesTheCaller) {
  NamedProbe target("qgx_kill_probe");
  NamedProbe longer("x_qgx_kill_probe");
  // The longer name ends in the shorter one.
  ASSERT_TRUE(longer.name().ends_with(target.name()));

  auto a = target.Start({"sleep", "30000"});
  auto b = target.Start({"sleep", "30000"});
  auto other = longer.Start({"sleep", "30000"});

  // Finding matches any program path that contains the name.
  const int found = FindProcessByExeName(target.name(), true);
  // Finding matches on containment, so either target copy or the longer-named one may be found
  // first.
  EXPECT_TRUE(found == a.Id() || found == b.Id() || found == other.Id());
  // An empty name matches nothing and gives 0.
  EXPECT_EQ(FindProcessByExeName("", false), 0);

  // Kill matches the exact file name, so both target copies end and the longer-named copy
  // survives.
  KillProcessByName(target.name(), true, true);
  EXPECT_TRUE(a.WaitFor(2s));
  EXPECT_TRUE(b.WaitFor(2s));
  EXPECT_FALSE(other.WaitFor(50ms)) << "a program whose name only ends in the name was ended";
  EXPECT_EQ(FindProcessByExeName(longer.name(), true), other.Id());

  // The caller matches its own name: with SkipSelf it ends the others, not itself.
  auto c = longer.Start({"sleep", "30000"});
  // The killer is another copy under the longer name, running killname on its own name. It prints
  // alive if it outlived its own kill, and both other and c must end.
  platform::SpawnOptions o;
  o.program = longer.path();
  o.arguments = {longer.path(), "killname", longer.name()};
  o.pipeOutput = true;
  auto killer = platform::ChildProcess::Spawn(o);
  ASSERT_TRUE(killer.WaitFor(10s));
  std::string out;
  killer.ReadAvailable(out);
  EXPECT_EQ(out, "alive");
  EXPECT_EQ(killer.ExitCode(), 0);
  EXPECT_TRUE(other.WaitFor(2s));
  EXPECT_TRUE(c.WaitFor(2s));
}

TEST(ProcessByName, TerminateByIdIgnoresWhatItCannotEnd) {
  // Zero, negative and unused ids must each return without raising; nothing more is checked.
  TerminateProcessById(0);
  TerminateProcessById(-1);
  TerminateProcessById(999999999);
  SUCCEED();
}

}  // namespace
}  // namespace qgx
