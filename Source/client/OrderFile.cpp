/*
 * Reads an order file's bytes and turns them into UTF-8 lines, choosing the encoding from a
 * byte-order mark, then from whether the bytes decode as UTF-8, and otherwise from the system code
 * page. ReadOrderLines and EndsInsideCharacter each read the whole file on their own. They share
 * IsValidUtf8 and Utf8CutAt, so both agree on what counts as a UTF-8 text cut inside a sequence.
 * SplitOrderLine then takes one line at a time: it first turns empty cells into a single blank,
 * then cuts the line at separators that lie outside quoted stretches.
 */
#include "client/OrderFile.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "client/TextLines.h"
#include "platform/CodePage.h"
#include "platform/Text.h"

namespace qgx::client {
namespace {

// The loop has no step of its own, so it relies on DecodeUtf8 moving i past each sequence. Any
// negative result rejects the whole text, and an empty text is valid.
bool IsValidUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();)
    if (platform::DecodeUtf8(s, i) < 0) return false;
  return true;
}

// Where a UTF-8 text is cut: the start of its last sequence when that lacks
// continuation bytes and everything before it is valid UTF-8; npos for a
// text that is whole or not UTF-8.
std::size_t Utf8CutAt(const std::string& text) {
  if (text.empty()) return std::string::npos;
  std::size_t last = text.size() - 1;
  while (last > 0 && text.size() - last < 4 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
  const unsigned char lead = static_cast<unsigned char>(text[last]);
  // A lone continuation byte or an ASCII byte needs 1, which never exceeds what remains, so such
  // an ending is never taken as cut.
  const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  // In the trace above, 2 of the 3 bytes the lead needs are present and "A" is valid, so the
  // answer is 1.
  return need > text.size() - last && IsValidUtf8(text.substr(0, last)) ? last : std::string::npos;
}

// The i + 1 bound drops a trailing odd byte.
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
    // Each pair is checked on the input, so a run of n separators gets n - 1 blanks: "a,,,b"
    // becomes "a, , ,b".
    if (line[i] == separator && i + 1 < line.size() && line[i + 1] == separator) out += ' ';
  }
  line = std::move(out);
}

}  // namespace

char SeparatorOf(const std::string& split) {
  // An empty setting falls through to the comma.
  if (split.size() == 1) return split[0];
  if (split == "Tab") return '\t';
  return ',';
}

std::vector<std::string> ReadOrderLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as no bytes, which passes the UTF-8 check and gives no
  // lines.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The mark bytes are stripped so that they never reach the first line.
  if (bytes.starts_with("\xEF\xBB\xBF")) return TextLines(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return TextLines(platform::Utf16ToUtf8(Utf16Of(bytes, 2, false)));
  if (bytes.starts_with("\xFE\xFF")) return TextLines(platform::Utf16ToUtf8(Utf16Of(bytes, 2, true)));
  // Without a mark, UTF-8 is tried before the code page, so a valid UTF-8 file is never run
  // through the code-page conversion.
  if (IsValidUtf8(bytes)) return TextLines(bytes);
  // A UTF-8 file its writer left inside a character reads without that piece.
  const std::size_t cut = Utf8CutAt(bytes);
  // Text that is valid up to a last short sequence loses only that sequence; any other invalid
  // text goes through AnsiToUtf8.
  return TextLines(cut != std::string::npos ? bytes.substr(0, cut) : platform::AnsiToUtf8(bytes));
}

bool EndsInsideCharacter(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return true;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const bool littleEnd = bytes.starts_with("\xFF\xFE"), bigEnd = bytes.starts_with("\xFE\xFF");
  if (littleEnd || bigEnd) {
    // An odd byte count leaves half a code unit.
    if (bytes.size() % 2 != 0) return true;
    // A mark with nothing after it is complete.
    if (bytes.size() == 2) return false;
    const std::size_t n = bytes.size();
    // The last code unit, read in the mark's byte order. For example, a little-endian file ending
    // 3D D8 gives 0xD83D, a lead surrogate whose trail has not arrived.
    const unsigned unit = littleEnd ? byte(n - 2) | (byte(n - 1) << 8) : (byte(n - 2) << 8) | byte(n - 1);
    return unit >= 0xD800 && unit <= 0xDBFF;
  }
  const std::size_t from = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  const std::string text = bytes.substr(from);
  if (text.empty() || IsValidUtf8(text)) return false;
  if (Utf8CutAt(text) != std::string::npos) return true;
  // With a UTF-8 mark, an invalid text that is not merely cut is not tested as CP950.
  if (from == 3) return false;
  // CP950: a lead byte takes the next byte as its trail, whatever it is.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x81 || b > 0xFE) continue;
    // A lead byte that is the very last byte has lost its trail.
    if (i + 1 == text.size()) return true;
    // Skips the trail, so a trail that looks like a lead is not read as one: A4 A4 ends complete,
    // while A4 A4 A4 ends cut.
    ++i;
  }
  return false;
}

std::vector<std::string> SplitOrderLine(std::string line, char separator) {
  // Spaces inside quotes go too, since quotes are only looked at later.
  std::erase(line, ' ');
  SpaceAdjacent(line, separator);
  // Pads an end separator so that its empty cell survives: ",a," becomes " ,a, " and yields " ",
  // "a", " ". A line that is one separator alone is left as it is and yields no fields.
  if (line.size() > 1 && line.front() == separator) line.insert(line.begin(), ' ');
  if (line.size() > 1 && line.back() == separator) line.push_back(' ');
  SpaceAdjacent(line, separator);

  std::vector<std::string> fields;
  std::string field;
  // Empty fields are dropped here, which is why empty cells were given a blank beforehand.
  auto cut = [&] {
    if (!field.empty()) fields.push_back(std::move(field));
    field.clear();
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == separator || c == '\r' || c == '\n') {
      cut();
    } else if (c == '"' || c == '\'') {
      // An unclosed quote runs to the end of the line. In a,'b,c' the fields are a and 'b,c'.
      const std::size_t close = line.find(c, i + 1);
      const std::size_t end = close == std::string::npos ? line.size() : close + 1;
      field.append(line, i, end - i);
      // Leaves i on the closing quote, so the loop's ++i moves past it.
      i = end - 1;
    } else {
      field += c;
    }
  }
  cut();
  return fields;
}

}  // namespace qgx::client
