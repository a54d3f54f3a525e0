// ToolOutput: runs an outside tool of the test machine (pdftotext, zbarimg,
// pdfinfo) from an argument vector and returns what it wrote.
#pragma once

#include <string>
#include <vector>

namespace qgx::test {

struct ToolResult {
  int exitCode = -1;
  std::string output;  // standard output and error together
};

// Runs program (looked up in PATH) with arguments (argv[0] excluded) and
// waits for it to end.
ToolResult RunTool(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace qgx::test
