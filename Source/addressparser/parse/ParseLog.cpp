#include "addressparser/parse/ParseLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "addressparser/parse/AddressParser.h"
#include "addressparser/parse/LibraryBuffers.h"
#include "platform/CodePage.h"

namespace qgx::addressparser {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::uint32_t kCheckIntervalMs = 1000;
constexpr mode_t kFileMode = 0600;

bool IsControl(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The field in double quotes, written straight into line as UTF-8: a double
// quote doubled, a control character a blank, a lone surrogate "?" (as the
// UTF-16 to UTF-8 conversion of the platform writes it).
void AppendField(std::string& line, std::u16string_view text) {
  line += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'"') {
      line += "\"\"";
    } else if (IsControl(c)) {
      line += ' ';
    } else if (c < 0x80) {
      line += static_cast<char>(c);
    } else if (c < 0x800) {
      line += static_cast<char>(0xC0 | (c >> 6));
      line += static_cast<char>(0x80 | (c & 0x3F));
    } else if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                          (static_cast<char32_t>(text[++i]) - 0xDC00);
      line += static_cast<char>(0xF0 | (cp >> 18));
      line += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      line += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      line += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      line += '?';
    } else {
      line += static_cast<char>(0xE0 | (c >> 12));
      line += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      line += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  line += '"';
}

// A UTF-8 text as its quoted field.
std::string QuotedField(std::string_view utf8) {
  std::string field;
  AppendField(field, platform::Utf8ToUtf16(utf8));
  return field;
}

// The 19 fields of record, the versions already quoted, and CR LF.
void AppendLine(std::string& line, const ParseResult& r, std::string_view databaseField,
                std::string_view libraryField) {
  AppendField(line, FieldText(r.InputAddress));
  line += ',';
  AppendField(line, FieldText(r.FullAddress));
  line += ',';
  AppendField(line, FieldText(r.PostCode));
  line += ',';
  line += databaseField;
  line += ',';
  line += libraryField;
  for (std::u16string_view field :
       {FieldText(r.CityName), FieldText(r.CityAreaName), FieldText(r.VillageName),
        FieldText(r.NeighborNumber), FieldText(r.RoadName), FieldText(r.SectionName),
        FieldText(r.LaneNumber), FieldText(r.LaneName), FieldText(r.AlleyNumber),
        FieldText(r.AlleyName), FieldText(r.Number), FieldText(r.NumberDash), FieldText(r.Floor),
        FieldText(r.FloorDash)}) {
    line += ',';
    AppendField(line, field);
  }
  line += "\r\n";
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens path for appending; a file it creates gets kFileMode exactly (the
// umask only takes bits away, and a stricter one would leave the service
// unable to write its own log).
platform::UniqueFd OpenForAppend(const std::string& path) {
  platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  if (fd.valid() || errno != ENOENT) return fd;
  fd = platform::UniqueFd(
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode));
  if (fd.valid()) {
    (void)::fchmod(fd.get(), kFileMode);
    return fd;
  }
  if (errno != EEXIST) return fd;
  return platform::UniqueFd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
}

}  // namespace

std::string FormatParseLogLine(const ParseResult& r, std::string_view databaseVersion,
                               std::string_view libraryVersion) {
  std::string line;
  AppendLine(line, r, QuotedField(databaseVersion), QuotedField(libraryVersion));
  return line;
}

ParseLogFile::ParseLogFile(std::string folder, std::string fileName, std::string databaseVersion,
                           std::string libraryVersion, platform::Clock& clock)
    : folder_(std::move(folder)),
      path_(folder_ + fileName),
      databaseField_(QuotedField(databaseVersion)),
      libraryField_(QuotedField(libraryVersion)),
      clock_(clock) {}

bool ParseLogFile::Open() {
  fd_ = OpenForAppend(path_);
  if (!fd_.valid()) {
    // The folder is created when it is missing (one level).
    if (errno != ENOENT || !AddressParser::EnsureDirectory(platform::Utf8ToUtf16(folder_))) {
      return false;
    }
    fd_ = OpenForAppend(path_);
    if (!fd_.valid()) return false;
  }
  struct stat st {};
  empty_ = ::fstat(fd_.get(), &st) == 0 && st.st_size == 0;
  checkedAt_ = clock_.TickCount();
  if (st.st_size > kKeptBytes) KeepNewestLines();
  return fd_.valid();
}

void ParseLogFile::Check() {
  checkedAt_ = clock_.TickCount();
  struct stat open {};
  struct stat named {};
  if (::fstat(fd_.get(), &open) != 0 || ::stat(path_.c_str(), &named) != 0 ||
      !SameFile(open, named)) {
    fd_.Close();
    Open();
    return;
  }
  if (open.st_size == 0) empty_ = true;
  if (open.st_size > kKeptBytes) KeepNewestLines();
}

// The newest whole lines that fit into kKeptBytes go, after the byte-order
// mark, into a new file that replaces the log in one step, so that a reader
// or a crash sees the old file or the new one. They are copied in pieces,
// however large the file has grown.
void ParseLogFile::KeepNewestLines() {
  const platform::UniqueFd in(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!in.valid() || ::fstat(in.get(), &st) != 0) return;
  std::string temporary = path_ + ".XXXXXX";
  platform::UniqueFd out(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!out.valid()) return;

  std::array<char, 65536> piece;
  // From the first line that starts inside the kept part: the byte before
  // it tells whether that line is whole.
  off_t at = st.st_size - kKeptBytes - 1;
  bool lineStart = false;
  bool ok = ::fchmod(out.get(), kFileMode) == 0 && platform::WriteAll(out.get(), kByteOrderMark);
  while (ok && at < st.st_size) {
    const ssize_t n = ::pread(in.get(), piece.data(), piece.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += n;
    std::string_view bytes(piece.data(), static_cast<std::size_t>(n));
    if (!lineStart) {
      const std::size_t end = bytes.find('\n');
      if (end == std::string_view::npos) continue;
      bytes.remove_prefix(end + 1);
      lineStart = true;
    }
    ok = platform::WriteAll(out.get(), bytes);
  }
  ok = out.Close() && ok && ::rename(temporary.c_str(), path_.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    return;
  }
  fd_ = OpenForAppend(path_);
  empty_ = false;
}

void ParseLogFile::Write(const ParseResult& record) {
  if (!fd_.valid()) {
    if (!Open()) return;
  } else if (static_cast<std::uint32_t>(clock_.TickCount() - checkedAt_) >= kCheckIntervalMs) {
    Check();
    if (!fd_.valid()) return;
  }
  line_.clear();
  if (empty_) line_ += kByteOrderMark;
  AppendLine(line_, record, databaseField_, libraryField_);
  // A failed write loses the line, never the parse.
  if (platform::WriteAll(fd_.get(), line_)) empty_ = false;
}

void AddressParser::WriteParseLog(const ParseResult& record) {
  if (parseLog_ == nullptr) return;
  try {
    // The library's version buffers are refreshed by every parse, as they
    // always were; their texts were read once, when the library was prepared.
    StoreText(Buffers().databaseVersion, parsedDatabaseVersion_);
    StoreText(Buffers().libraryVersion, GetLibraryVersion());
    parseLog_->Write(record);
  } catch (const std::exception&) {
    // A parse-log failure is silent.
  }
}

}  // namespace qgx::addressparser
