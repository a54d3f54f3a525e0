/*
 * Runs a program as a child through platform::ChildProcess with piped output and gathers
 * everything it writes until it exits.
 */
#include "support/ToolOutput.h"

#include <chrono>

#include "platform/Process.h"

namespace qgx::test {

ToolResult RunTool(const std::string& program, const std::vector<std::string>& arguments) {
  platform::SpawnOptions options;
  options.program = program;
  options.arguments.push_back(program);
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  options.pipeOutput = true;
  platform::ChildProcess child = platform::ChildProcess::Spawn(options);
  ToolResult result;
  while (!child.WaitFor(std::chrono::milliseconds(20))) child.ReadAvailable(result.output);
  // Output is read between waits while the child runs; this loop drains what is left after it
  // ends.
  while (child.ReadAvailable(result.output) > 0) {
  }
  // The result is -1 when the child has no exit code to report.
  result.exitCode = child.ExitCode().value_or(-1);
  return result;
}

}  // namespace qgx::test
