// AtomicFile: replace a file's contents so that a reader, or the next start
// after a crash, sees either the old file whole or the new file whole, and
// the file keeps the permissions it had unless the caller names its mode.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace qgx::platform {

// Writes `bytes` through ReplaceFileContents (temporary file in the same
// folder, synced, renamed over `path`). An existing file's permission bits
// are kept; a new file gets 0666 less the process umask. A given mode is
// the file's whatever it had and whatever the umask. On failure the old file
// is untouched and std::system_error is thrown.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::optional<mode_t> mode = std::nullopt);

}  // namespace qgx::platform
