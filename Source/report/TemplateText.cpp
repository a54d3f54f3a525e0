/*
 * Turns template text into TextPart lists and formats report values for views. ParseMemoText scans
 * for bracket pairs and makes a variable only of a pair around a name; AddLiteral joins each
 * literal run onto a literal part just before it and turns line breaks into '\n', so the list it
 * builds never holds two literal parts in a row. FormatValue applies an integer printf conversion
 * to a number or a digits-only text, and otherwise shows the value's text.
 */
#include "report/TemplateText.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/Text.h"

namespace qgx::report {
namespace {

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool IsName(std::string_view s) {
  // A name may not start with a digit, so "[12]" stays literal text.
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s.front()))) return false;
  for (char c : s)
    if (!IsNameChar(c)) return false;
  return true;
}

std::string LineBreaks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      out += '\n';
      // CR LF becomes one break and a lone CR one too: "a\r\nb\rc" gives "a\nb\nc".
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

void AddLiteral(std::vector<TextPart>& parts, std::string_view text) {
  if (text.empty()) return;
  // Text that follows a rejected bracket pair joins the same literal part rather than starting a
  // new one.
  if (!parts.empty() && !parts.back().variable)
    parts.back().text += LineBreaks(text);
  else
    parts.push_back({false, LineBreaks(text)});
}

// One printf conversion for a whole number: %[flags][width][.precision][dux].
bool IsIntegerFormat(const std::string& f) {
  if (f.size() < 2 || f.front() != '%') return false;
  std::size_t i = 1;
  while (i < f.size() && (f[i] == '-' || f[i] == '0' || f[i] == '+' || f[i] == ' ')) ++i;
  while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i]))) ++i;
  if (i < f.size() && f[i] == '.') {
    ++i;
    while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i]))) ++i;
  }
  // "%2.2d" passes: the width 2 and the precision .2 are skipped, leaving i at 4 on 'd', the last
  // character; "%ld" fails because a length letter is not accepted.
  return i + 1 == f.size() && (f[i] == 'd' || f[i] == 'u' || f[i] == 'x');
}

}  // namespace

std::vector<TextPart> ParseMemoText(std::string_view text) {
  std::vector<TextPart> parts;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find('[', pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find(']', open + 1);
    // An unclosed bracket ends the scan; everything from pos becomes literal below.
    if (close == std::string_view::npos) break;
    const std::string_view inner = text.substr(open + 1, close - open - 1);
    if (IsName(inner)) {
      AddLiteral(parts, text.substr(pos, open - pos));
      parts.push_back({true, std::string(inner)});
    } else {
      // "Tel [a b] [phone]" gives the literal "Tel [a b] ", with the following space merged in,
      // then the variable phone.
      AddLiteral(parts, text.substr(pos, close + 1 - pos));
    }
    pos = close + 1;
  }
  AddLiteral(parts, text.substr(pos));
  return parts;
}

std::vector<TextPart> ParseExpression(std::string_view expression) {
  std::string_view e = expression;
  while (!e.empty() && e.front() == ' ') e.remove_prefix(1);
  while (!e.empty() && e.back() == ' ') e.remove_suffix(1);
  if (e.size() >= 2 && ((e.front() == '[' && e.back() == ']') || (e.front() == '<' && e.back() == '>')))
    e = e.substr(1, e.size() - 2);
  if (IsName(e)) return {{true, std::string(e)}};
  // The literal keeps the whole original expression, spaces and brackets included.
  return {{false, std::string(expression)}};
}

std::string ValueText(const ReportValue& value) {
  if (const auto* number = std::get_if<std::uint32_t>(&value)) return std::to_string(*number);
  return std::get<std::string>(value);
}

std::string FormatValue(const ReportValue& value, const DisplayFormat& format) {
  if (!format.numeric || !IsIntegerFormat(format.formatStr)) return ValueText(value);
  unsigned long long number = 0;
  if (const auto* n = std::get_if<std::uint32_t>(&value)) {
    number = *n;
  } else {
    const std::string& text = std::get<std::string>(value);
    char* end = nullptr;
    number = std::strtoull(text.c_str(), &end, 10);
    // strtoull would accept leading spaces or a sign; testing the first character sends " 5" and
    // "-5" back unchanged, as it does "5a" and the empty text.
    if (text.empty() || *end != '\0' || !std::isdigit(static_cast<unsigned char>(text.front()))) return text;
  }
  // The conversion letter decides the argument type; widen it for printf.
  std::string f = format.formatStr;
  // "%2.2d" becomes "%2.2lld" and then "%2.2llu", matching the unsigned long long argument; month
  // 3 prints as "03".
  f.insert(f.size() - 1, "ll");
  if (f.back() == 'd') f.back() = 'u';
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, f.c_str(), number);
  return buffer;
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\:") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool SameName(std::string_view a, std::string_view b) { return platform::SameText(a, b); }

}  // namespace qgx::report
