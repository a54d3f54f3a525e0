// AtomicFile: replace a file's contents so that a reader, or the next start
// after a crash, sees either the old file whole or the new file whole.
#pragma once

#include <filesystem>
#include <string_view>

namespace qgx::platform {

// Writes `bytes` to a temporary file in the folder of `path`, flushes it to
// disk and renames it over `path`. An existing file's permission bits are
// kept; a new file gets 0666 less the process umask. On failure the old file
// is untouched, the temporary file removed, and std::system_error thrown.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace qgx::platform
