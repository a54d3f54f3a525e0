// AppDir: facts about the running program that every unit needs: where its
// file lives, which folder is its program folder, how it was started.
//
// The program folder holds the program's data (Data/, Log/, debug.ini). It is
// the folder of the running executable, or the folder named by the
// environment variable QGX_APP_DIR when that is set (tests use it to point a
// program at a temporary folder).
//
// All functions are safe to call from several threads at once, as long as no
// thread changes the environment meanwhile.
#pragma once

#include <string>
#include <vector>

namespace qgx::platform {

// Full path of the running executable (from /proc/self/exe). Computed once.
const std::string& ProgramPath();

// Last component of ProgramPath(), e.g. "QGX_SERVICE".
std::string ProgramFileName();

// The program folder with a trailing "/": QGX_APP_DIR when set and not
// empty, else the folder of ProgramPath(). Read anew on every call.
std::string ProgramDir();

// The program's command-line arguments after the program name, in order.
std::vector<std::string> ProgramArguments();

}  // namespace qgx::platform
