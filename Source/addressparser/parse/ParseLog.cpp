#include "ParseLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "AddressParser.h"
#include "LibraryBuffers.h"
#include "platform/CodePage.h"
#include "platform/FileHandle.h"

namespace qgx::addressparser {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsControl(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

void AppendField(std::string& line, std::u16string_view text) {
  std::u16string clean;
  clean.reserve(text.size() + 2);
  clean += u'"';
  for (char16_t c : text) {
    if (c == u'"') {
      clean += u"\"\"";
    } else if (IsControl(c)) {
      clean += u' ';
    } else {
      clean += c;
    }
  }
  clean += u'"';
  if (line.size() > 0) line += ',';
  line += platform::Utf16ToUtf8(clean);
}

// A log file open for appending; closes itself.
class AppendFile {
 public:
  explicit AppendFile(const std::string& path) { Open(path); }

  // errno tells why when the file is not open afterwards.
  void Open(const std::string& path) {
    fd_ = platform::UniqueFd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  }

  bool IsOpen() const { return fd_.valid(); }
  bool IsEmpty() const {
    struct stat st {};
    return ::fstat(fd_.get(), &st) == 0 && st.st_size == 0;
  }
  // One write call where the system takes it whole, so that lines of several
  // writers do not interleave; a failed write loses the line, never the parse.
  void Write(const std::string& data) const { (void)platform::WriteAll(fd_.get(), data); }

 private:
  platform::UniqueFd fd_;
};

}  // namespace

std::string FormatParseLogLine(const ParseResult& r, std::string_view databaseVersion,
                               std::string_view libraryVersion) {
  std::string line;
  AppendField(line, FieldText(r.InputAddress));
  AppendField(line, FieldText(r.FullAddress));
  AppendField(line, FieldText(r.PostCode));
  AppendField(line, platform::Utf8ToUtf16(databaseVersion));
  AppendField(line, platform::Utf8ToUtf16(libraryVersion));
  AppendField(line, FieldText(r.CityName));
  AppendField(line, FieldText(r.CityAreaName));
  AppendField(line, FieldText(r.VillageName));
  AppendField(line, FieldText(r.NeighborNumber));
  AppendField(line, FieldText(r.RoadName));
  AppendField(line, FieldText(r.SectionName));
  AppendField(line, FieldText(r.LaneNumber));
  AppendField(line, FieldText(r.LaneName));
  AppendField(line, FieldText(r.AlleyNumber));
  AppendField(line, FieldText(r.AlleyName));
  AppendField(line, FieldText(r.Number));
  AppendField(line, FieldText(r.NumberDash));
  AppendField(line, FieldText(r.Floor));
  AppendField(line, FieldText(r.FloorDash));
  line += "\r\n";
  return line;
}

void AddressParser::WriteParseLog(const ParseResult& record) {
  if (kind_ != DatabaseKind::SQLite || logFileName_.empty() || logFolder_.empty()) return;
  try {
    // The versions are read afresh, which also refreshes their library buffers.
    const char* databaseVersion = StoreText(Buffers().databaseVersion, ParsedDatabaseVersion());
    const char* libraryVersion = StoreText(Buffers().libraryVersion, GetLibraryVersion());
    const std::string line = FormatParseLogLine(record, databaseVersion, libraryVersion);

    // Folder and file name are joined as they are: the host passes a folder
    // that ends in a separator. The folder is created when it is missing.
    const std::string path = platform::Utf16ToUtf8(logFolder_ + logFileName_);
    AppendFile file(path);
    if (!file.IsOpen()) {
      if (errno != ENOENT || !EnsureDirectory(logFolder_)) return;
      file.Open(path);
      if (!file.IsOpen()) return;
    }
    file.Write(file.IsEmpty() ? std::string(kByteOrderMark) + line : line);
  } catch (const std::exception&) {
    // A parse-log failure is silent.
  }
}

}  // namespace qgx::addressparser
