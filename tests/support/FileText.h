// FileText: whole-file reads and writes for tests, byte for byte.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qgx::test {

// The file's bytes; empty when it is missing or cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// Replaces the file's content with text (creating the file).
void WriteFile(const std::filesystem::path& path, std::string_view text);

}  // namespace qgx::test
