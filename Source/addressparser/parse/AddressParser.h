// AddressParser: the library's one connection to an address database.
//
// One object exists per process while the library is prepared (Kemu5PrepareW
// or ConnectDatabase create it, Kemu5CloseW or DisconnectDatabase destroy it).
// It holds the database connection, the rows the stages read (chosen once,
// when the database is prepared) and the parse-log settings, answers the
// lookups and drives the normaliser and the matching stages (Stages), each
// a unit of its own over those rows.
//
// Not thread-safe: the host serialises every call into the library.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "addressparser/db/AddressConnection.h"
#include "addressparser/parse/MatchingStages.h"
#include "addressparser/parse/ParseLog.h"
#include "addressparser/record/ParseResult.h"
#include "addressparser/rows/AddressRows.h"
#include "addressparser/rows/StageRows.h"

namespace qgx::addressparser {

class OdbcConnection;
class SqliteAddressConnection;

class AddressParser final : public MatchingStages {
 public:
  AddressParser();
  ~AddressParser() override;
  AddressParser(const AddressParser&) = delete;
  AddressParser& operator=(const AddressParser&) = delete;

  // The body of Kemu5PrepareW: stores the parse-log folder and file name,
  // sets the kind "SQLite" and opens the database file read-write without
  // creating it. True when the database is open; on false no statement
  // exists, so parses find no city and lookups answer empty texts.
  bool OpenAddressDatabase(std::u16string_view path, std::u16string_view logFolder, std::u16string_view logFileName);
  // The body of Kemu5CloseW: finalizes the statements and closes the file.
  bool CloseAddressDatabase();

  // The bodies of ConnectDatabase and DisconnectDatabase (the "SQL" and
  // "Access" kinds, over ODBC). Connecting stores kind and connection text
  // and opens the connection (for "SQL" with the user and password that the
  // text names); true when connected. The connection text can hold a
  // password: it is never logged. Disconnecting closes the connection;
  // false when closing reported a database error.
  bool ConnectAdo(std::u16string_view connectionText, std::u16string_view kind);
  bool DisconnectAdo();

  // Lookups; each answers ANSI text (CP950), empty when nothing was found or
  // the database is not open. They read the SQLite database only.
  std::string GetDatabaseVersion();  // the version text as stored (UTF-8)
  // The version of the rows the parses answer from, for the parse log: the
  // one read at prepare where they come from memory, else as stored now.
  std::string ParsedDatabaseVersion();
  std::string LookupDeliveryTimezone(std::u16string_view mappingCode, std::u16string_view timezoneCode);
  std::string LookupBaseName(std::u16string_view mappingCode);
  std::string LookupBaseDistance(std::u16string_view mappingCode);
  bool IsSpecialZip(std::u16string_view zipCode);
  std::string GetNoticeBoard();
  // The file version ("a.b.c.d") of the version block of the library file
  // itself; empty when the block cannot be read.
  static const std::string& GetLibraryVersion();

  // Normalises WorkAddress in place with the TransferChar table.
  bool NormalizeAddress(ParseResult& record);

  // Writes the error-log row of a parse (kinds that keep one); failures are silent.
  bool WriteErrorLog(std::u16string_view code, const ParseResult& record, std::u16string_view description);

  // Appends the parse-log line of record (SQLite kind with a log folder and
  // file name only); failures are silent.
  void WriteParseLog(const ParseResult& record);

  // True when folder exists or was created (one level, mode 0700 whatever
  // the umask: the parse log in it holds receivers' addresses).
  static bool EnsureDirectory(std::u16string_view folder);

  // ---- Matching stages, in the driver's order --------------------------
  bool MatchCityArea(ParseResult& record) override;
  bool MatchVillage(ParseResult& record) override;
  bool MatchNeighbor(ParseResult& record) override;
  bool MatchRoad(ParseResult& record) override;
  bool MatchSection(ParseResult& record) override;
  bool MatchLane(ParseResult& record) override;
  bool MatchAlley(ParseResult& record) override;
  bool MatchHouseNumber(ParseResult& record) override;

  // Fills the district fields of record from the district number (the
  // village and street stages call it when a row fixes the district).
  bool LookupCityArea(ParseResult& record, std::u16string_view cityAreaNo);

  // ---- The prepared database ------------------------------------------
  DatabaseKind Kind() const { return kind_; }
  // The open database of any kind; nullptr when none is open.
  AddressConnection* Connection() const { return connection_.get(); }
  // The rows of the SQLite kind, where its stages read; nullptr when no
  // SQLite database is open.
  AddressRows* Rows() const { return rows_; }

  // ---- For tests, fuzz targets and benchmarks: the exports never call these.
  // Takes connection as the connection of its kind, as ConnectAdo would
  // (tests hand in a recording one).
  void AttachOdbc(std::unique_ptr<OdbcConnection> connection);

  // The clock the parse log's once-a-second checks run on (tests simulate
  // it); set before OpenAddressDatabase. It must outlive the parser.
  void SetParseLogClock(platform::Clock& clock) { parseLogClock_ = &clock; }

  // Whether the next OpenAddressDatabase reads the database into memory
  // (the default, unless QGX_ADDRESS_ROWS says "statements") or leaves
  // every query to its statement; the differential tests run both.
  void SetRowSource(RowSource source) { rowSource_ = source; }

 private:
  bool OpenSqlite(std::u16string_view path);
  void DropRows() {
    rows_ = nullptr;
    stageRows_.reset();
  }
  // The rows of the "SQL" and "Access" kinds (none for another kind).
  void ChooseOdbcRows();
  void StartParseLog(const std::u16string& folder, const std::u16string& fileName);

  std::u16string connectionText_;  // ODBC connection text, or the SQLite database path
  std::u16string kindText_;        // "SQLite", "SQL" or "Access"
  DatabaseKind kind_ = DatabaseKind::None;
  // The parse log (SQLite kind with a log folder and file name only), and
  // the database version its lines and the library's buffer carry, both
  // set when the database is opened.
  std::unique_ptr<ParseLogFile> parseLog_;
  platform::Clock* parseLogClock_ = &platform::SystemClock();
  std::string parsedDatabaseVersion_;
  std::unique_ptr<AddressConnection> connection_;
  SqliteAddressConnection* sqlite_ = nullptr;  // connection_ when it is the SQLite kind
  OdbcConnection* odbc_ = nullptr;             // connection_ when it is an ODBC kind
  std::optional<RowSource> rowSource_;         // the environment's when not set
  // Where the stages read their rows, chosen when the database is prepared;
  // nullptr while no database of a kind with stages is open.
  std::unique_ptr<StageRows> stageRows_;  // over connection_; released before it
  AddressRows* rows_ = nullptr;           // stageRows_ when it is the SQLite kind's
};

}  // namespace qgx::addressparser
