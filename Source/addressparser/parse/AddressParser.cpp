#include "addressparser/parse/AddressParser.h"

#include <filesystem>
#include <system_error>

#include <dlfcn.h>
#include <sys/stat.h>

#include "addressparser/db/OdbcAddressConnection.h"
#include "addressparser/db/OdbcConnectionText.h"
#include "addressparser/db/OdbcDialect.h"
#include "addressparser/db/SqliteAddressConnection.h"
#include "addressparser/parse/LibraryBuffers.h"
#include "addressparser/rows/OdbcRows.h"
#include "addressparser/stages/Stages.h"
#include "platform/CodePage.h"
#include "platform/VersionResource.h"

namespace qgx::addressparser {
namespace {

// The parser's text fields hold 1,024 UTF-16 units with the terminator.
constexpr std::size_t kTextFieldUnits = 1023;
// A folder the parse log creates is the service's alone.
constexpr mode_t kFolderMode = 0700;

std::u16string Cut(std::u16string_view text, std::size_t units) { return std::u16string(text.substr(0, units)); }

}  // namespace

AddressParser::AddressParser() = default;

AddressParser::~AddressParser() = default;

bool AddressParser::OpenAddressDatabase(std::u16string_view path, std::u16string_view logFolder,
                                        std::u16string_view logFileName) {
  const bool open = OpenSqlite(path);
  // Every parse is logged, also after a failed open (the version is then empty).
  StartParseLog(Cut(logFolder, kTextFieldUnits), Cut(logFileName, kTextFieldUnits));
  return open;
}

bool AddressParser::OpenSqlite(std::u16string_view path) {
  connectionText_ = Cut(path, kTextFieldUnits);
  kindText_ = u"SQLite";
  kind_ = DatabaseKind::SQLite;
  DropRows();
  connection_.reset();
  sqlite_ = nullptr;
  odbc_ = nullptr;
  try {
    auto sqlite = SqliteAddressConnection::Open(platform::Utf16ToUtf8(connectionText_));
    sqlite_ = sqlite.get();
    connection_ = std::move(sqlite);
  } catch (const std::exception&) {
    return false;
  }
  std::unique_ptr<AddressIndex> index;
  if (rowSource_.value_or(RowSourceFromEnvironment()) == RowSource::Memory) {
    try {
      index = std::make_unique<AddressIndex>(*sqlite_);
    } catch (const std::exception&) {
      index.reset();  // without memory to spare, the statements answer
    }
  }
  auto rows = std::make_unique<AddressRows>(*sqlite_, std::move(index));
  rows_ = rows.get();
  stageRows_ = std::move(rows);
  return true;
}

void AddressParser::StartParseLog(const std::u16string& folder, const std::u16string& fileName) {
  parseLog_.reset();
  // The versions, as the library's buffers hold them, are read once: the
  // database does not change while it is open, nor the loaded library.
  char buffer[sizeof(LibraryBuffers::databaseVersion)];
  parsedDatabaseVersion_ = StoreText(buffer, ParsedDatabaseVersion());
  if (folder.empty() || fileName.empty()) return;
  parseLog_ =
      std::make_unique<ParseLogFile>(platform::Utf16ToUtf8(folder), platform::Utf16ToUtf8(fileName),
                                     parsedDatabaseVersion_, StoreText(buffer, GetLibraryVersion()), *parseLogClock_);
}

bool AddressParser::CloseAddressDatabase() {
  DropRows();
  if (sqlite_ != nullptr) sqlite_->Close();
  sqlite_ = nullptr;
  odbc_ = nullptr;
  connection_.reset();
  return true;
}

bool AddressParser::ConnectAdo(std::u16string_view connectionText, std::u16string_view kind) {
  kindText_ = Cut(kind, kTextFieldUnits);
  kind_ = DatabaseKindFromText(kindText_);
  connectionText_ = Cut(connectionText, kTextFieldUnits);
  parseLog_.reset();  // the ODBC kinds keep no parse log
  DropRows();
  connection_.reset();
  sqlite_ = nullptr;
  odbc_ = nullptr;
  // Only the "SQL" text names its user and password apart; an Access file
  // is opened without them.
  const OdbcCredentials credentials = kindText_ == u"SQL" ? ReadCredentials(connectionText_) : OdbcCredentials();
  try {
    // The kind of the connection: an unknown kind text connects all the
    // same, and its stages then find nothing.
    const DatabaseKind adoKind = kind_ == DatabaseKind::SQLite ? DatabaseKind::None : kind_;
    auto odbc = OdbcAddressConnection::Open(adoKind, OdbcConnectionString(connectionText_, credentials));
    odbc_ = odbc.get();
    connection_ = std::move(odbc);
  } catch (const std::exception&) {
    return false;  // the error names no part of the connection text
  }
  ChooseOdbcRows();
  return true;
}

void AddressParser::AttachOdbc(std::unique_ptr<OdbcConnection> connection) {
  parseLog_.reset();
  DropRows();
  kind_ = connection->Kind();
  kindText_ = kind_ == DatabaseKind::SqlServer ? u"SQL" : kind_ == DatabaseKind::Access ? u"Access" : u"";
  sqlite_ = nullptr;
  odbc_ = connection.get();
  connection_ = std::move(connection);
  ChooseOdbcRows();
}

void AddressParser::ChooseOdbcRows() {
  if (odbc_ != nullptr && IsOdbcDialect(kind_)) stageRows_ = std::make_unique<OdbcRows>(*odbc_);
}

bool AddressParser::DisconnectAdo() {
  DropRows();
  const bool closed = odbc_ == nullptr || odbc_->Close();
  connection_.reset();
  sqlite_ = nullptr;
  odbc_ = nullptr;
  return closed;
}

bool AddressParser::NormalizeAddress(ParseResult& record) { return stages::NormalizeAddress(stageRows_.get(), record); }

bool AddressParser::MatchCityArea(ParseResult& record) { return stages::MatchCityArea(stageRows_.get(), record); }

bool AddressParser::MatchVillage(ParseResult& record) { return stages::MatchVillage(stageRows_.get(), record); }

bool AddressParser::MatchNeighbor(ParseResult& record) { return stages::MatchNeighbor(stageRows_.get(), record); }

bool AddressParser::MatchRoad(ParseResult& record) { return stages::MatchRoad(stageRows_.get(), record); }

bool AddressParser::MatchSection(ParseResult& record) { return stages::MatchSection(stageRows_.get(), record); }

bool AddressParser::MatchLane(ParseResult& record) { return stages::MatchLane(stageRows_.get(), record); }

bool AddressParser::MatchAlley(ParseResult& record) { return stages::MatchAlley(stageRows_.get(), record); }

bool AddressParser::MatchHouseNumber(ParseResult& record) { return stages::MatchHouseNumber(stageRows_.get(), record); }

bool AddressParser::LookupCityArea(ParseResult& record, std::u16string_view cityAreaNo) {
  return stages::LookupCityArea(stageRows_.get(), record, cityAreaNo);
}

bool AddressParser::WriteErrorLog(std::u16string_view code, const ParseResult& record,
                                  std::u16string_view description) {
  if (connection_ == nullptr) return false;
  try {
    connection_->WriteErrorLog(code, FieldText(record.InputAddress).substr(0, 120), description.substr(0, 500));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool AddressParser::EnsureDirectory(std::u16string_view folder) {
  const std::filesystem::path path(platform::Utf16ToUtf8(folder));
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return true;
  if (::mkdir(path.c_str(), kFolderMode) == 0) return ::chmod(path.c_str(), kFolderMode) == 0;
  return std::filesystem::is_directory(path, ec);
}

namespace {

std::string ReadLibraryVersion() {
  // The file this code was loaded from: the library itself, found by the
  // address of one of its functions.
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&ReadLibraryVersion), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  const auto record = platform::ReadVersionRecord(info.dli_fname);
  if (!record) return {};
  return std::to_string(record->FileVersionMS >> 16) + "." + std::to_string(record->FileVersionMS & 0xFFFF) + "." +
         std::to_string(record->FileVersionLS >> 16) + "." + std::to_string(record->FileVersionLS & 0xFFFF);
}

}  // namespace

const std::string& AddressParser::GetLibraryVersion() {
  // The loaded code cannot change while the process runs, nor its version:
  // the file is read once (every parse-log line carries the version).
  static const std::string version = ReadLibraryVersion();
  return version;
}

}  // namespace qgx::addressparser
