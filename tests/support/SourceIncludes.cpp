/*
 * Finds include directives as the preprocessor would see them. WithoutComments blanks out comments
 * but keeps line breaks. ReadIncludes then matches each remaining line against one pattern and
 * records its number. ResolveInclude looks for an existing file in the includer's folder (quoted
 * form only) and then below the include root.
 */
#include "support/SourceIncludes.h"

#include <regex>
#include <sstream>

#include "support/FileText.h"

namespace qgx::test {

namespace fs = std::filesystem;

namespace {

// The text without its comments, line breaks kept, so that lines still count.
std::string WithoutComments(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "//") == 0) {
      while (i < text.size() && text[i] != '\n') ++i;
      // The newline that ends a line comment is kept so line numbers stay right; a comment at the
      // very end of the text adds nothing.
      if (i < text.size()) out += '\n';
    } else if (text.compare(i, 2, "/*") == 0) {
      const std::size_t end = text.find("*/", i + 2);
      const std::size_t stop = end == std::string::npos ? text.size() : end + 2;
      for (; i < stop; ++i)
        if (text[i] == '\n') out += '\n';
      --i;
    } else if (text[i] == '"') {  // a string literal may hold "//"
      const std::size_t start = i;
      // A backslash skips the next character, so an escaped quote does not end the literal.
      for (++i; i < text.size() && text[i] != '"' && text[i] != '\n'; ++i)
        if (text[i] == '\\') ++i;
      // Copies through the closing quote, or through the newline where an unclosed literal stops.
      out.append(text, start, i - start + 1);
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::vector<SourceInclude> ReadIncludes(const std::string& text) {
  // For "  #  include <a/b.h>", m[1] is "<" and m[2] is "a/b.h".
  static const std::regex include(R"(^\s*#\s*include\s*(["<])([^">]+)[">])");
  std::istringstream in(WithoutComments(text));
  std::vector<SourceInclude> includes;
  int number = 0;
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (std::regex_search(line, m, include)) includes.push_back({m[2], m[1] == "<", number});
  }
  return includes;
}

std::vector<SourceInclude> ReadIncludesOfFile(const fs::path& file) { return ReadIncludes(ReadFile(file)); }

std::optional<fs::path> ResolveInclude(const fs::path& file, const SourceInclude& include,
                                       const fs::path& includeRoot) {
  std::vector<fs::path> places;
  if (!include.angled) places.push_back(file.parent_path() / include.name);
  places.push_back(includeRoot / include.name);
  for (const fs::path& place : places) {
    std::error_code error;
    // weakly_canonical folds "../", so a target compares equal however it was spelled. The
    // error_code overload keeps an unreadable place from throwing.
    if (fs::is_regular_file(place, error)) return fs::weakly_canonical(place);
  }
  return std::nullopt;
}

}  // namespace qgx::test
