// SourceIncludes: the includes of a source file as the preprocessor sees
// them, for the tests that hold the layering of the tree. Every form counts:
// quoted or in angle brackets, with blanks around the '#', and a path that
// climbs with "../"; an include inside a comment does not.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qgx::test {

struct SourceInclude {
  std::string name;     // as written between the quotes or brackets
  bool angled = false;  // <name> rather than "name"
  int line = 0;         // 1-based
};

// The includes of the file's text, in order.
std::vector<SourceInclude> ReadIncludes(const std::string& text);
std::vector<SourceInclude> ReadIncludesOfFile(const std::filesystem::path& file);

// The file an include of file names, found as the compiler would: a quoted
// name in the file's own folder first, then (either form) below
// includeRoot. Empty when it is neither (a system header).
std::optional<std::filesystem::path> ResolveInclude(const std::filesystem::path& file, const SourceInclude& include,
                                                    const std::filesystem::path& includeRoot);

}  // namespace qgx::test
