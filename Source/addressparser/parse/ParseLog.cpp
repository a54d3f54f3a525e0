#include "addressparser/parse/ParseLog.h"

#include <cerrno>
#include <string>

#include "addressparser/parse/AddressParser.h"
#include "addressparser/parse/LibraryBuffers.h"
#include "platform/CodePage.h"

namespace qgx::addressparser {
namespace {

// Its lines hold receivers' addresses: the owner's alone. The library's
// one parser is the one writer of its file, so a torn line may be taken back.
constexpr platform::LogFileRules kRules{.mode = 0600,
                                        .exactMode = true,
                                        .mark = platform::LogFileRules::Mark::EmptyFile,
                                        .takeBackTornLine = true,
                                        .keepOpen = true,
                                        .checkIntervalMs = 1000,
                                        .keptBytes = ParseLogFile::kKeptBytes,
                                        .cutAtBytes = ParseLogFile::kCutAtBytes,
                                        .cutInBackground = true};

bool IsControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The field in double quotes, written straight into line as UTF-8: a double
// quote doubled, a control character a blank, a lone surrogate "?" (as the
// UTF-16 to UTF-8 conversion of the platform writes it). Written through a
// pointer into room made first: a code unit takes at most three bytes.
void AppendField(std::string& line, std::u16string_view text) {
  const std::size_t start = line.size();
  line.resize(start + 2 + 3 * text.size());
  char* out = line.data() + start;
  *out++ = '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'"') {
      *out++ = '"';
      *out++ = '"';
    } else if (IsControl(c)) {
      *out++ = ' ';
    } else if (c < 0x80) {
      *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *out++ = static_cast<char>(0xC0 | (c >> 6));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      const char32_t cp =
          0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (static_cast<char32_t>(text[++i]) - 0xDC00);
      *out++ = static_cast<char>(0xF0 | (cp >> 18));
      *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      *out++ = '?';
    } else {
      *out++ = static_cast<char>(0xE0 | (c >> 12));
      *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  *out++ = '"';
  line.resize(static_cast<std::size_t>(out - line.data()));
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
       {FieldText(r.CityName), FieldText(r.CityAreaName), FieldText(r.VillageName), FieldText(r.NeighborNumber),
        FieldText(r.RoadName), FieldText(r.SectionName), FieldText(r.LaneNumber), FieldText(r.LaneName),
        FieldText(r.AlleyNumber), FieldText(r.AlleyName), FieldText(r.Number), FieldText(r.NumberDash),
        FieldText(r.Floor), FieldText(r.FloorDash)}) {
    line += ',';
    AppendField(line, field);
  }
  line += "\r\n";
}

}  // namespace

std::string FormatParseLogLine(const ParseResult& r, std::string_view databaseVersion,
                               std::string_view libraryVersion) {
  std::string line;
  AppendLine(line, r, QuotedField(databaseVersion), QuotedField(libraryVersion));
  return line;
}

ParseLogFile::ParseLogFile(std::string folder, std::string fileName, std::string databaseVersion,
                           std::string libraryVersion, platform::Clock& clock,
                           platform::BackgroundLogCut::Runner cutRunner)
    : folder_(std::move(folder)),
      path_(folder_ + fileName),
      databaseField_(QuotedField(databaseVersion)),
      libraryField_(QuotedField(libraryVersion)),
      file_(kRules, clock, std::move(cutRunner)),
      writer_([this](std::string_view lines) { Append(lines); }) {}

void ParseLogFile::Write(const ParseResult& record) {
  line_.clear();
  AppendLine(line_, record, databaseField_, libraryField_);
  writer_.Add(line_);
}

void ParseLogFile::Append(std::string_view lines) {
  // Lines that cannot be written are lost, never the parse; a missing
  // folder is created (one level) and the lines tried once more.
  int error = 0;
  if (!file_.Append(path_, lines, error) && error == ENOENT &&
      AddressParser::EnsureDirectory(platform::Utf8ToUtf16(folder_)))
    file_.Append(path_, lines, error);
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
