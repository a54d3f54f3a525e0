// A loadable SQLite extension for the tests only: the SQL Server functions
// that the statements of the "SQL" kind use, so that this kind runs for real
// through the SQLite ODBC driver (its connection string names this file in
// LoadExt). CharIndex(needle, text [, start]) is the 1-based character
// position of needle in text, 0 when absent or empty; Len(x) the number of
// characters of x without its trailing blanks; GetDate() the local time.
// RTrim, the operators % and / and Case When are SQLite's own.
#include <sqlite3ext.h>

#include <cstring>
#include <ctime>
#include <string_view>

SQLITE_EXTENSION_INIT1

namespace {

// The number of UTF-8 characters in text.
long long Characters(std::string_view text) {
  long long count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

std::string_view Text(sqlite3_value* value) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  return text == nullptr ? std::string_view() : std::string_view(text, sqlite3_value_bytes(value));
}

void CharIndex(sqlite3_context* context, int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(context);
  }
  const std::string_view needle = Text(argv[0]);
  const std::string_view text = Text(argv[1]);
  long long start = argc > 2 ? sqlite3_value_int64(argv[2]) : 1;
  if (needle.empty()) return sqlite3_result_int64(context, 0);
  // The byte where the search starts: after start - 1 characters.
  std::size_t from = 0;
  for (long long skipped = 0; from < text.size() && skipped < start - 1; ++skipped) {
    do ++from;
    while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80);
  }
  const std::size_t at = text.find(needle, from);
  sqlite3_result_int64(context, at == std::string_view::npos ? 0 : Characters(text.substr(0, at)) + 1);
}

void Len(sqlite3_context* context, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(context);
  std::string_view text = Text(argv[0]);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  sqlite3_result_int64(context, Characters(text));
}

void GetDate(sqlite3_context* context, int, sqlite3_value**) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  sqlite3_result_text(context, text, static_cast<int>(n), SQLITE_TRANSIENT);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int sqlite3_extension_init(sqlite3* db, char**,
                                                                             const sqlite3_api_routines* api) {
  SQLITE_EXTENSION_INIT2(api);
  constexpr int kPure = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  int rc = sqlite3_create_function(db, "CharIndex", 2, kPure, nullptr, CharIndex, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_create_function(db, "CharIndex", 3, kPure, nullptr, CharIndex, nullptr, nullptr);
  }
  if (rc == SQLITE_OK) rc = sqlite3_create_function(db, "Len", 1, kPure, nullptr, Len, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_create_function(db, "GetDate", 0, SQLITE_UTF8, nullptr, GetDate, nullptr, nullptr);
  }
  return rc;
}
