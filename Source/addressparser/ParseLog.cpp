/*
 * Formats one parse result as a CSV line and appends it to the parse log file. FormatParseLogLine
 * quotes every field, doubling inner quotes and turning control characters into spaces, and joins
 * the fields with commas in a fixed order, with the database and library versions after the
 * postcode. WriteParseLog runs only for the SQLite kind when a log folder and file name are set.
 * It starts a new or empty file with a UTF-8 byte order mark and swallows any exception.
 */
#include "ParseLog.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "AddressParser.h"
#include "LibraryBuffers.h"
#include "platform/CodePage.h"

namespace qgx::addressparser {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// C0 and C1 controls, DEL and the Unicode line and paragraph separators: any of these could split
// one record over several lines.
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
  // Every field but the first is preceded by a comma; a field is never empty, since it always has
  // its two quotes.
  if (line.size() > 0) line += ',';
  line += platform::Utf16ToUtf8(clean);
}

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
  // CRLF ends each record, and the file is opened in binary mode so these bytes are written as
  // they are.
  line += "\r\n";
  return line;
}

void AddressParser::WriteParseLog(const ParseResult& record) {
  if (kind_ != DatabaseKind::SQLite || logFileName_.empty() || logFolder_.empty()) return;
  try {
    if (!EnsureDirectory(logFolder_)) return;
    // The versions are read afresh, which also refreshes their library buffers.
    const char* databaseVersion = StoreText(Buffers().databaseVersion, GetDatabaseVersion());
    const char* libraryVersion = StoreText(Buffers().libraryVersion, GetLibraryVersion());
    const std::string line = FormatParseLogLine(record, databaseVersion, libraryVersion);

    // Folder and file name are joined as they are: the host passes a folder
    // that ends in a separator.
    const std::filesystem::path path(platform::Utf16ToUtf8(logFolder_ + logFileName_));
    std::error_code ec;
    // The error_code overloads keep these checks from throwing. A missing or empty file counts as
    // fresh and gets the byte order mark first.
    const bool fresh = !std::filesystem::exists(path, ec) || std::filesystem::file_size(path, ec) == 0;
    std::ofstream file(path, std::ios::binary | std::ios::app);
    // A file that cannot be opened is skipped silently, like any other log failure.
    if (!file) return;
    std::string data = fresh ? std::string(kByteOrderMark) + line : line;
    file.write(data.data(), static_cast<std::streamsize>(data.size()));
  } catch (const std::exception&) {
    // A parse-log failure is silent.
  }
}

}  // namespace qgx::addressparser
