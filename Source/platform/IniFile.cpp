/*
 * Reads and edits INI files as a list of lines. Each line keeps its raw text and line end, so a
 * save writes unchanged lines, the leading mark and the file's line-end style back as they were.
 * Every IniFile call loads the whole file afresh, and each writing call saves it whole through
 * ReplaceFileContents; nothing is kept between calls. Sections and keys are matched with SameText,
 * and the first match wins, so a repeated section or key after it is never looked up.
 */
#include "platform/IniFile.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/FileHandle.h"
#include "platform/Text.h"

namespace qgx::platform {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The profile functions trim white space only, not other control characters.
std::string TrimWhitespace(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// Raw text and line end are kept so that saving reproduces the line exactly.
struct Line {
  enum class Kind { Other, Section, Key };
  std::string text;  // without its line end
  std::string eol;   // "\r\n", "\n" or "" for a last line without one
  Kind kind = Kind::Other;
  std::string name;   // section or key name, trimmed
  std::string value;  // key value, trimmed
};

// Lines that are blank or start with ';' stay Other. "[ Main ] x" names section Main, and an
// unclosed "[Main" takes the rest of the line as the name. "Port = 80 ; note" is key Port with
// value "80 ; note", so text after a value is part of it.
Line ParseLine(std::string text, std::string eol) {
  Line line{std::move(text), std::move(eol)};
  std::string t = TrimWhitespace(line.text);
  if (t.empty() || t[0] == ';') return line;
  if (t[0] == '[') {
    std::size_t close = t.find(']');
    line.kind = Line::Kind::Section;
    line.name = TrimWhitespace(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return line;
  }
  std::size_t eq = t.find('=');
  if (eq == std::string::npos) return line;
  line.name = TrimWhitespace(t.substr(0, eq));
  if (line.name.empty()) return line;
  line.kind = Line::Kind::Key;
  line.value = TrimWhitespace(t.substr(eq + 1));
  return line;
}

// The file as lines; none when it cannot be read.
struct Document {
  std::vector<Line> lines;
  std::string bom;
  bool existed = false;

  std::optional<std::size_t> FindSection(const std::string& section) const {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].kind == Line::Kind::Section && SameText(lines[i].name, section)) return i;
    return std::nullopt;
  }
  // One past the last line of the section starting at header.
  std::size_t SectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines.size() && lines[i].kind != Line::Kind::Section) ++i;
    return i;
  }
  std::optional<std::size_t> FindKey(const std::string& section, const std::string& key) const {
    auto header = FindSection(section);
    if (!header) return std::nullopt;
    for (std::size_t i = *header + 1, end = SectionEnd(*header); i < end; ++i)
      if (lines[i].kind == Line::Kind::Key && SameText(lines[i].name, key)) return i;
    return std::nullopt;
  }
  // New lines follow the first line end the file uses; a file with none, or an empty file, gets
  // "\n".
  std::string LineEnd() const {
    for (const Line& l : lines)
      if (!l.eol.empty()) return l.eol;
    return "\n";
  }
};

Document Load(const std::string& path) {
  Document doc;
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened loads as no lines, with existed false.
  if (!in) return doc;
  doc.existed = true;
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The three bytes matched here are kept in bom and written back before the lines.
  if (all.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    doc.bom = all.substr(0, 3);
    all.erase(0, 3);
  }
  std::size_t pos = 0;
  while (pos < all.size()) {
    std::size_t lf = all.find('\n', pos);
    if (lf == std::string::npos) {  // a last line without its line end
      doc.lines.push_back(ParseLine(all.substr(pos), ""));
      break;
    }
    // A CR before the LF goes into the line end: "a=1\r\n" gives text "a=1" and eol "\r\n".
    std::size_t textEnd = lf > pos && all[lf - 1] == '\r' ? lf - 1 : lf;
    doc.lines.push_back(ParseLine(all.substr(pos, textEnd - pos), all.substr(textEnd, lf + 1 - textEnd)));
    pos = lf + 1;
  }
  return doc;
}

bool Save(const std::string& path, const Document& doc) {
  std::string text = doc.bom;
  for (const Line& l : doc.lines) text += l.text + l.eol;
  struct stat st;
  // An existing file keeps its permission bits; a new one gets 0644.
  mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  return ReplaceFileContents(path, text, mode, false);
}

std::string Unquote(const std::string& value) {
  // 'x' and "x" lose their quotes; mismatched quotes, or a single quote character, stay as they
  // are.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// The line end a new line needs, given the one before it.
void EndLastLine(Document& doc, std::size_t before) {
  // A last line without a line end gets one before a line is added after it; otherwise both would
  // be saved as one line.
  if (before < doc.lines.size() && doc.lines[before].eol.empty()) doc.lines[before].eol = doc.LineEnd();
}

}  // namespace

bool IniFile::Exists() const {
  struct stat st;
  return ::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IniFile::SectionExists(const std::string& section) const { return Load(path_).FindSection(section).has_value(); }

bool IniFile::ValueExists(const std::string& section, const std::string& key) const {
  return Load(path_).FindKey(section, key).has_value();
}

std::string IniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
  Document doc = Load(path_);
  auto line = doc.FindKey(section, key);
  // def is returned only when the key is absent; a key with an empty value gives "".
  return line ? Unquote(doc.lines[*line].value) : def;
}

int32_t IniFile::ReadInteger(const std::string& section, const std::string& key, int32_t def) const {
  std::string text = TrimWhitespace(ReadString(section, key, ""));
  bool negative = false;
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
  int base = 10;
  if (text.compare(pos, 2, "0x") == 0 || text.compare(pos, 2, "0X") == 0) {
    base = 16;
    pos += 2;
  }
  if (pos >= text.size()) return def;
  int64_t value = 0;
  const char* first = text.data() + pos;
  const char* last = text.data() + text.size();
  auto [end, ec] = std::from_chars(first, last, value, base);
  // from_chars would take a '-' itself, so "--5" and "0x-5" are refused here. end != last refuses
  // trailing text such as "12abc". Empty digits, as in "0x", already gave def above.
  if (ec != std::errc() || end != last || text[pos] == '-' || text[pos] == '+') return def;
  if (negative) value = -value;
  // "-0x10" gives -16. "2147483648" gives def, while "-2147483648" fits after negation; digits too
  // many for int64 already fail in from_chars.
  if (value < INT32_MIN || value > INT32_MAX) return def;
  return static_cast<int32_t>(value);
}

std::vector<std::string> IniFile::ReadSections() const {
  Document doc = Load(path_);
  std::vector<std::string> names;
  for (const Line& l : doc.lines) {
    if (l.kind != Line::Kind::Section) continue;
    bool seen = false;
    // Names are listed once, in the spelling and order of their first appearance.
    for (const std::string& n : names) seen = seen || SameText(n, l.name);
    if (!seen) names.push_back(l.name);
  }
  return names;
}

std::vector<std::pair<std::string, std::string>> IniFile::ReadSectionValues(const std::string& section) const {
  Document doc = Load(path_);
  std::vector<std::pair<std::string, std::string>> values;
  auto header = doc.FindSection(section);
  if (!header) return values;
  for (std::size_t i = *header + 1, end = doc.SectionEnd(*header); i < end; ++i) {
    const Line& l = doc.lines[i];
    if (l.kind != Line::Kind::Key) continue;
    bool seen = false;
    for (const auto& kv : values) seen = seen || SameText(kv.first, l.name);
    if (!seen) values.emplace_back(l.name, Unquote(l.value));
  }
  return values;
}

namespace {

void SetValue(Document& doc, const std::string& section, const std::string& key, const std::string& value) {
  const std::string eol = doc.LineEnd();
  if (auto line = doc.FindKey(section, key)) {
    Line& l = doc.lines[*line];
    // The key's own spelling and line end stay; indentation, spacing around "=" and the old value
    // are replaced.
    l = ParseLine(l.name + "=" + value, l.eol);
  } else if (auto header = doc.FindSection(section)) {
    // After the section's last key, so that comments and blank lines that
    // close the section stay where they are.
    std::size_t at = *header + 1;
    // When the section has no keys yet, at stays right after the header.
    for (std::size_t i = *header + 1, end = doc.SectionEnd(*header); i < end; ++i)
      if (doc.lines[i].kind == Line::Kind::Key) at = i + 1;
    EndLastLine(doc, at - 1);
    doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(at), ParseLine(key + "=" + value, eol));
  } else {
    // An unknown section is added at the end, together with this key.
    if (!doc.lines.empty()) EndLastLine(doc, doc.lines.size() - 1);
    doc.lines.push_back(ParseLine("[" + section + "]", eol));
    doc.lines.push_back(ParseLine(key + "=" + value, eol));
  }
}

}  // namespace

bool IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  Document doc = Load(path_);
  SetValue(doc, section, key, value);
  return Save(path_, doc);
}

bool IniFile::WriteStrings(const std::vector<Entry>& entries, bool replace) {
  // replace starts from no lines, so the file's lines and leading mark are dropped, and new lines
  // end in "\n".
  Document doc = replace ? Document{} : Load(path_);
  // Entries go in order; a later entry for the same section and key overwrites an earlier one.
  for (const Entry& e : entries) SetValue(doc, e.section, e.key, e.value);
  return Save(path_, doc);
}

bool IniFile::DeleteKey(const std::string& section, const std::string& key) {
  Document doc = Load(path_);
  auto line = doc.FindKey(section, key);
  // An absent key counts as success, and nothing is written.
  if (!line) return true;
  doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(*line));
  return Save(path_, doc);
}

bool IniFile::EraseSection(const std::string& section) {
  Document doc = Load(path_);
  auto header = doc.FindSection(section);
  if (!header) return true;
  // Erases the header and every line up to the next header, comments and blank lines included.
  doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(*header),
                  doc.lines.begin() + static_cast<std::ptrdiff_t>(doc.SectionEnd(*header)));
  return Save(path_, doc);
}

}  // namespace qgx::platform
