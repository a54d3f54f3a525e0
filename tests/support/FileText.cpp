/*
 * Reads and writes whole files in binary mode, so the bytes are neither translated nor lost.
 */
#include "support/FileText.h"

#include <fstream>
#include <iterator>

namespace qgx::test {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A stream that failed to open yields equal iterators, and so an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, std::string_view text) {
  // The temporary stream opens with truncation and is flushed and closed at the end of the
  // statement.
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace qgx::test
