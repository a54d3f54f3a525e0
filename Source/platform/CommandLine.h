// CommandLine: turns the parameter text of a command line into separate
// arguments, so that programs are started from an argument vector and never
// through a shell. Pure functions; safe on any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qgx::platform {

// Splits the way Windows programs read their command line: blanks and tabs
// separate arguments; double quotes group text with blanks and are removed;
// 2n backslashes before a quote give n backslashes and the quote takes effect,
// 2n+1 give n backslashes and a literal quote; other backslashes are literal.
// Nothing else is special ("$", "*", ";", "|" and the like reach the program
// as they are).
std::vector<std::string> SplitCommandLine(std::string_view parameters);

}  // namespace qgx::platform
