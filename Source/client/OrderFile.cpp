#include "client/OrderFile.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "client/TextLines.h"
#include "platform/CodePage.h"
#include "platform/Text.h"

namespace qgx::client {
namespace {

bool IsValidUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();)
    if (platform::DecodeUtf8(s, i) < 0) return false;
  return true;
}

std::u16string Utf16Of(const std::string& bytes, std::size_t from, bool bigEndian) {
  std::u16string text;
  for (std::size_t i = from; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    text.push_back(static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a));
  }
  return text;
}

// Puts a blank between every two adjacent separators.
void SpaceAdjacent(std::string& line, char separator) {
  std::string out;
  out.reserve(line.size() * 2);
  for (std::size_t i = 0; i < line.size(); ++i) {
    out += line[i];
    if (line[i] == separator && i + 1 < line.size() && line[i + 1] == separator) out += ' ';
  }
  line = std::move(out);
}

}  // namespace

char SeparatorOf(const std::string& split) {
  if (split.size() == 1) return split[0];
  if (split == "Tab") return '\t';
  return ',';
}

std::vector<std::string> ReadOrderLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.starts_with("\xEF\xBB\xBF")) return TextLines(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return TextLines(platform::Utf16ToUtf8(Utf16Of(bytes, 2, false)));
  if (bytes.starts_with("\xFE\xFF")) return TextLines(platform::Utf16ToUtf8(Utf16Of(bytes, 2, true)));
  return TextLines(IsValidUtf8(bytes) ? bytes : platform::AnsiToUtf8(bytes));
}

bool EndsWithLineBreak(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
  if (size <= 0) return false;
  char head[2] = {}, tail[2] = {};
  in.seekg(0);
  in.read(head, std::min<std::streamoff>(size, 2));
  in.seekg(size >= 2 ? size - 2 : 0);
  in.read(tail, std::min<std::streamoff>(size, 2));
  if (!in) return false;
  const auto isBreak = [](char c) { return c == '\n' || c == '\r'; };
  const bool littleEnd = head[0] == '\xFF' && head[1] == '\xFE', bigEnd = head[0] == '\xFE' && head[1] == '\xFF';
  if (!littleEnd && !bigEnd) return isBreak(tail[size >= 2 ? 1 : 0]);
  if (size < 4 || size % 2 != 0) return false;
  return littleEnd ? isBreak(tail[0]) && tail[1] == '\0' : tail[0] == '\0' && isBreak(tail[1]);
}

std::vector<std::string> SplitOrderLine(std::string line, char separator) {
  std::erase(line, ' ');
  SpaceAdjacent(line, separator);
  if (line.size() > 1 && line.front() == separator) line.insert(line.begin(), ' ');
  if (line.size() > 1 && line.back() == separator) line.push_back(' ');
  SpaceAdjacent(line, separator);

  std::vector<std::string> fields;
  std::string field;
  auto cut = [&] {
    if (!field.empty()) fields.push_back(std::move(field));
    field.clear();
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == separator || c == '\r' || c == '\n') {
      cut();
    } else if (c == '"' || c == '\'') {
      const std::size_t close = line.find(c, i + 1);
      const std::size_t end = close == std::string::npos ? line.size() : close + 1;
      field.append(line, i, end - i);
      i = end - 1;
    } else {
      field += c;
    }
  }
  cut();
  return fields;
}

}  // namespace qgx::client
