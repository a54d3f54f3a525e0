// CodePage: UTF-8 <-> UTF-16 by hand (they are both Unicode, no table needed);
// CP950 through iconv with one cached descriptor per thread and direction.
#include "CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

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

// One iconv descriptor, reset before each conversion.
class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("iconv_open failed for ") + from + " -> " + to);
    }
  }
  ~IconvHandle() { iconv_close(cd_); }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

IconvHandle& AnsiToUtf16Handle() {
  thread_local IconvHandle handle("UTF-16LE", "CP950");
  return handle;
}

IconvHandle& Utf16ToAnsiHandle() {
  thread_local IconvHandle handle("CP950", "UTF-16LE");
  return handle;
}

bool IsBig5LeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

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
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                          (static_cast<char32_t>(utf16[i + 1]) - 0xDC00);
      AppendUtf8(out, cp);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out.push_back(kReplacement8);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

std::string Utf16ToAnsi(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 2);
  // ASCII passes through untouched; that is by far the common case.
  std::size_t i = 0;
  iconv_t cd = Utf16ToAnsiHandle().get();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  while (i < utf16.size()) {
    if (utf16[i] < 0x80) {
      out.push_back(static_cast<char>(utf16[i]));
      ++i;
      continue;
    }
    // Convert one character (one or two code units) at a time, so that an
    // unmappable one becomes exactly one "?".
    std::size_t units = 1;
    if (utf16[i] >= 0xD800 && utf16[i] <= 0xDBFF && i + 1 < utf16.size() &&
        utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      units = 2;
    }
    unsigned char in[4];
    for (std::size_t k = 0; k < units; ++k) {
      in[2 * k] = static_cast<unsigned char>(utf16[i + k] & 0xFF);
      in[2 * k + 1] = static_cast<unsigned char>(utf16[i + k] >> 8);
    }
    char* inp = reinterpret_cast<char*>(in);
    std::size_t inleft = units * 2;
    char buf[8];
    char* outp = buf;
    std::size_t outleft = sizeof buf;
    const std::size_t rc = iconv(cd, &inp, &inleft, &outp, &outleft);
    if (rc == static_cast<std::size_t>(-1) || rc > 0) {
      // rc > 0 means iconv substituted a character of its own: treat as unmappable.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      out.push_back(kReplacement8);
    } else {
      out.append(buf, static_cast<std::size_t>(outp - buf));
    }
    i += units;
  }
  return out;
}

std::u16string AnsiToUtf16(std::string_view ansi) {
  std::u16string out;
  out.reserve(ansi.size());
  iconv_t cd = AnsiToUtf16Handle().get();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::size_t i = 0;
  while (i < ansi.size()) {
    const auto c = static_cast<unsigned char>(ansi[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char16_t>(c));
      ++i;
      continue;
    }
    const std::size_t len = (IsBig5LeadByte(c) && i + 1 < ansi.size()) ? 2 : 1;
    char in[2] = {ansi[i], len == 2 ? ansi[i + 1] : '\0'};
    char* inp = in;
    std::size_t inleft = len;
    unsigned char buf[8];
    char* outp = reinterpret_cast<char*>(buf);
    std::size_t outleft = sizeof buf;
    const std::size_t rc = iconv(cd, &inp, &inleft, &outp, &outleft);
    const std::size_t produced = sizeof buf - outleft;
    if (rc == static_cast<std::size_t>(-1) || inleft != 0 || produced < 2) {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      out.push_back(kReplacement16);
    } else {
      for (std::size_t k = 0; k + 1 < produced; k += 2) {
        out.push_back(static_cast<char16_t>(buf[k] | (buf[k + 1] << 8)));
      }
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
