// CodePage: UTF-8 <-> UTF-16 by hand (they are both Unicode, no table needed);
// CP950 by two tables that iconv fills once: CP950 is stateless and its
// characters are one or two bytes, so what iconv makes of every high byte
// alone, every byte pair and every UTF-16 unit is asked once, and a
// conversion then costs a lookup per character rather than a call (the
// address parser converts every address it is given). What the tables do
// not hold (a result of more than one unit, a surrogate pair) still goes
// through iconv, one character at a time, as the tables were filled.
#include "platform/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>

#include "platform/IconvHandle.h"
#include "platform/Text.h"

namespace qgx::platform {
namespace {

constexpr char16_t kReplacement16 = u'?';
constexpr char kReplacement8 = '?';

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

IconvHandle& AnsiToUtf16Handle() {
  thread_local IconvHandle handle("UTF-16LE", "CP950");
  return handle;
}

IconvHandle& Utf16ToAnsiHandle() {
  thread_local IconvHandle handle("CP950", "UTF-16LE");
  return handle;
}

bool IsBig5LeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool IsSurrogate(char16_t u) { return IsHighSurrogate(u) || IsLowSurrogate(u); }

// One CP950 character of one or two bytes to UTF-16; "?" when iconv cannot.
std::u16string CharacterToUtf16(iconv_t cd, std::string_view bytes) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[2] = {bytes[0], bytes.size() == 2 ? bytes[1] : '\0'};
  char* inp = in;
  std::size_t inleft = bytes.size();
  unsigned char buf[8];
  char* outp = reinterpret_cast<char*>(buf);
  std::size_t outleft = sizeof buf;
  const std::size_t rc = iconv(cd, &inp, &inleft, &outp, &outleft);
  const std::size_t produced = sizeof buf - outleft;
  if (rc == static_cast<std::size_t>(-1) || inleft != 0 || produced < 2) return std::u16string(1, kReplacement16);
  std::u16string out;
  for (std::size_t k = 0; k + 1 < produced; k += 2) out.push_back(static_cast<char16_t>(buf[k] | (buf[k + 1] << 8)));
  return out;
}

// One character of UTF-16 (one unit or a surrogate pair) to CP950; "?"
// when iconv cannot, or substitutes a character of its own.
std::string UnitsToAnsi(iconv_t cd, std::u16string_view units) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  unsigned char in[4];
  for (std::size_t k = 0; k < units.size(); ++k) {
    in[2 * k] = static_cast<unsigned char>(units[k] & 0xFF);
    in[2 * k + 1] = static_cast<unsigned char>(units[k] >> 8);
  }
  char* inp = reinterpret_cast<char*>(in);
  std::size_t inleft = units.size() * 2;
  char buf[8];
  char* outp = buf;
  std::size_t outleft = sizeof buf;
  const std::size_t rc = iconv(cd, &inp, &inleft, &outp, &outleft);
  if (rc == static_cast<std::size_t>(-1) || rc > 0) return std::string(1, kReplacement8);
  return std::string(buf, static_cast<std::size_t>(outp - buf));
}

// An entry that sends its character to iconv: no high byte of CP950 makes U+0000.
constexpr char16_t kAskIconv = 0;

// The CP950 form of one UTF-16 unit; size 0 sends the unit to iconv.
struct AnsiBytes {
  char bytes[2] = {};
  std::uint8_t size = 0;
};

std::size_t PairIndex(unsigned char lead, unsigned char trail) {
  return static_cast<std::size_t>(lead - 0x81) * 256 + trail;
}

struct AnsiTables {
  std::array<char16_t, 128> fromByte{};        // a high byte alone (one at the end of the text, or no lead byte)
  std::array<char16_t, 126 * 256> fromPair{};  // a lead byte and the byte after it
  std::array<AnsiBytes, 0x10000> fromUnit{};   // a UTF-16 unit from U+0080 up; surrogates not
};

char16_t TableEntry(const std::u16string& text) { return text.size() == 1 ? text[0] : kAskIconv; }

std::unique_ptr<AnsiTables> FillTables() {
  auto tables = std::make_unique<AnsiTables>();
  const IconvHandle toUtf16("UTF-16LE", "CP950");
  const IconvHandle toAnsi("CP950", "UTF-16LE");
  for (unsigned c = 0x80; c <= 0xFF; ++c)
    tables->fromByte[c - 0x80] = TableEntry(CharacterToUtf16(toUtf16.get(), std::string(1, static_cast<char>(c))));
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0; trail <= 0xFF; ++trail) {
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      tables->fromPair[PairIndex(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail))] =
          TableEntry(CharacterToUtf16(toUtf16.get(), std::string_view(pair, 2)));
    }
  }
  for (unsigned u = 0x80; u <= 0xFFFF; ++u) {
    const char16_t unit = static_cast<char16_t>(u);
    if (IsSurrogate(unit)) continue;
    const std::string bytes = UnitsToAnsi(toAnsi.get(), std::u16string_view(&unit, 1));
    if (bytes.size() > 2) continue;
    AnsiBytes& entry = tables->fromUnit[u];
    std::copy(bytes.begin(), bytes.end(), entry.bytes);
    entry.size = static_cast<std::uint8_t>(bytes.size());
  }
  return tables;
}

// Filled at the first conversion (some tens of milliseconds), then shared.
const AnsiTables& Tables() {
  static const std::unique_ptr<AnsiTables> tables = FillTables();
  return *tables;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const long cp = DecodeUtf8(utf8, i);
    if (cp < 0) {
      out.push_back(kReplacement16);
    } else {
      AppendUtf16(out, static_cast<char32_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 3);
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t u = utf16[i];
    if (IsHighSurrogate(u) && i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1])) {
      const char32_t cp =
          0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (static_cast<char32_t>(utf16[i + 1]) - 0xDC00);
      AppendUtf8(out, cp);
      ++i;
    } else if (IsSurrogate(u)) {
      out.push_back(kReplacement8);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

std::string Utf16ToAnsi(std::u16string_view utf16) {
  const AnsiTables& tables = Tables();
  std::string out;
  out.reserve(utf16.size() * 2);
  std::size_t i = 0;
  while (i < utf16.size()) {
    const char16_t u = utf16[i];
    // ASCII passes through untouched; that is by far the common case.
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
      ++i;
      continue;
    }
    const AnsiBytes& known = tables.fromUnit[u];
    if (known.size > 0) {
      out.append(known.bytes, known.size);
      ++i;
      continue;
    }
    const std::size_t units = (IsHighSurrogate(u) && i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1])) ? 2 : 1;
    out += UnitsToAnsi(Utf16ToAnsiHandle().get(), utf16.substr(i, units));
    i += units;
  }
  return out;
}

std::u16string AnsiToUtf16(std::string_view ansi) {
  const AnsiTables& tables = Tables();
  std::u16string out;
  out.reserve(ansi.size());
  std::size_t i = 0;
  while (i < ansi.size()) {
    const auto c = static_cast<unsigned char>(ansi[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char16_t>(c));
      ++i;
      continue;
    }
    const std::size_t len = (IsBig5LeadByte(c) && i + 1 < ansi.size()) ? 2 : 1;
    const char16_t known =
        len == 2 ? tables.fromPair[PairIndex(c, static_cast<unsigned char>(ansi[i + 1]))] : tables.fromByte[c - 0x80];
    if (known != kAskIconv) {
      out.push_back(known);
    } else {
      out += CharacterToUtf16(AnsiToUtf16Handle().get(), ansi.substr(i, len));
    }
    i += len;
  }
  return out;
}

std::string Utf8ToAnsi(std::string_view utf8) { return Utf16ToAnsi(Utf8ToUtf16(utf8)); }

std::string AnsiToUtf8(std::string_view ansi) {
  // ASCII is the same in both, and the common case (a routing code): a copy.
  if (std::all_of(ansi.begin(), ansi.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(ansi);
  return Utf16ToUtf8(AnsiToUtf16(ansi));
}

std::size_t Utf16Length(const char16_t* text) {
  if (text == nullptr) return 0;
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

}  // namespace qgx::platform
