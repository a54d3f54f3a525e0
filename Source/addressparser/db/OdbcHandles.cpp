/*
 * Wraps the unixODBC C API in owning handle objects and turns every failing return code into
 * OdbcError. Connection::Open allocates the environment and then the connection handle, and
 * connects. Prepare allocates a statement handle under that connection. A Statement is bound, and
 * bound_ keeps the values for as long as the statement lives. Execute runs it and records, for
 * each result column, whether it holds integers. Fetch then moves row by row, and Read turns each
 * column into text according to that record.
 */
#include "addressparser/db/OdbcHandles.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <type_traits>

#include "platform/CodePage.h"

namespace qgx::addressparser::odbc {
namespace {

// These assertions let Wide and Read reinterpret between char16_t and SQLWCHAR buffers, and let
// Bound keep its indicator as a long.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's wide text is UTF-16");
static_assert(std::is_same_v<SQLLEN, long>, "Statement::Bound keeps SQLLEN as long");
static_assert(sizeof(SQLINTEGER) == sizeof(std::int32_t), "SQL_C_SLONG is 32 bits");

// The pointer points into text's own storage, so text must outlive the call that uses it.
SQLWCHAR* Wide(std::u16string& text) { return reinterpret_cast<SQLWCHAR*>(text.data()); }

struct Diagnostic {
  std::string state;
  std::string message;
};

// Only the first diagnostic record is read. If SQLGetDiagRecW itself fails, state and message are
// empty, and Check leaves them out of its text.
Diagnostic FirstDiagnostic(const Handle& handle) {
  SQLWCHAR state[6] = {};
  SQLWCHAR message[1024] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  const SQLRETURN rc = SQLGetDiagRecW(handle.type(), handle.get(), 1, state, &native, message,
                                      static_cast<SQLSMALLINT>(std::size(message)), &length);
  if (!SQL_SUCCEEDED(rc)) return {};
  const auto* s = reinterpret_cast<const char16_t*>(state);
  const auto* m = reinterpret_cast<const char16_t*>(message);
  // length counts the whole message even when it was cut. units is clamped to 1023, the units that
  // fit before the terminator, and a negative length counts as 0.
  const std::size_t units =
      std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)), std::size(message) - 1);
  return {platform::Utf16ToUtf8(std::u16string_view(s, platform::Utf16Length(s))),
          platform::Utf16ToUtf8(std::u16string_view(m, units))};
}

// Raises the handle's diagnostic when rc is a failure.
void Check(SQLRETURN rc, const Handle& handle, std::string_view call) {
  if (SQL_SUCCEEDED(rc)) return;
  const Diagnostic d = FirstDiagnostic(handle);
  // The text reads like "ODBC SQLExecute failed (HY000): message", with the state and message
  // parts omitted when empty.
  std::string text = "ODBC " + std::string(call) + " failed";
  if (!d.state.empty()) text += " (" + d.state + ")";
  if (!d.message.empty()) text += ": " + d.message;
  throw OdbcError(text);
}

Handle Allocate(SQLSMALLINT type, const Handle& parent, std::string_view what) {
  SQLHANDLE handle = SQL_NULL_HANDLE;
  // The environment has no parent, so its null parent handle is passed as SQL_NULL_HANDLE.
  const SQLRETURN rc = SQLAllocHandle(type, parent.get() == nullptr ? SQL_NULL_HANDLE : parent.get(), &handle);
  if (!SQL_SUCCEEDED(rc)) {
    // The diagnostics of a failed allocation sit on the parent, and Check raises with them.
    // Without a parent, only the bare text below is raised.
    if (parent.get() != nullptr) Check(rc, parent, what);
    throw OdbcError("ODBC " + std::string(what) + " failed");
  }
  return Handle(type, handle);
}

// Decides how Read fetches a column. Integer types are read as 64-bit numbers, and so are NUMERIC
// and DECIMAL with scale 0; NUMERIC(10,2) is read as text.
bool IsIntegerType(SQLSMALLINT type, SQLSMALLINT scale) {
  switch (type) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT: return true;
    case SQL_NUMERIC:
    case SQL_DECIMAL: return scale == 0;
    default: return false;
  }
}

// to_string yields only ASCII digits and "-", so widening each char to one UTF-16 unit is exact.
std::u16string Decimal(std::int64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

// The moved-from handle is left null so its destructor frees nothing.
Handle::Handle(Handle&& other) noexcept : type_(other.type_), handle_(other.handle_) { other.handle_ = nullptr; }

Handle& Handle::operator=(Handle&& other) noexcept {
  // A self-move is skipped; otherwise Reset would free the handle that is then kept.
  if (this != &other) {
    Reset();
    type_ = other.type_;
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

// SQLFreeHandle runs only for a non-null handle, so a default or moved-from Handle frees nothing.
void Handle::Reset() {
  if (handle_ != nullptr) SQLFreeHandle(type_, handle_);
  handle_ = nullptr;
}

void Statement::BindText(int index, std::u16string_view text) {
  // Each value gets its own Bound element. emplace_back on a deque never moves earlier elements,
  // so the buffer and indicator addresses given to the driver stay valid through Execute.
  Bound& b = bound_.emplace_back();
  b.text.assign(text);
  // This is a byte length, not a character count: "abc" gives 6.
  b.indicator = static_cast<SQLLEN>(b.text.size() * sizeof(char16_t));
  // A column size of 0 is refused by some drivers; an empty text is one unit wide.
  const SQLULEN size = std::max<SQLULEN>(b.text.size(), 1);
  // The indicator gives both the buffer length and the length the driver reads when it executes.
  Check(SQLBindParameter(handle_.get(), static_cast<SQLUSMALLINT>(index), SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                         size, 0, Wide(b.text), b.indicator, &b.indicator),
        handle_, "SQLBindParameter");
}

void Statement::BindInt(int index, std::int64_t value) {
  Bound& b = bound_.emplace_back();
  // An indicator of 0 marks the value as not NULL.
  b.indicator = 0;
  // Keys and house numbers fit 32 bits, which every driver takes (Access
  // knows no 64-bit integer); only a larger value is bound as one.
  if (value >= INT32_MIN && value <= INT32_MAX) {
    // 123 is bound as SQL_INTEGER from small, while 5000000000 falls through to SQL_BIGINT from
    // number.
    b.small = static_cast<std::int32_t>(value);
    Check(SQLBindParameter(handle_.get(), static_cast<SQLUSMALLINT>(index), SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER,
                           0, 0, &b.small, 0, &b.indicator),
          handle_, "SQLBindParameter");
    return;
  }
  b.number = value;
  Check(SQLBindParameter(handle_.get(), static_cast<SQLUSMALLINT>(index), SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0,
                         0, &b.number, 0, &b.indicator),
        handle_, "SQLBindParameter");
}

void Statement::Execute() {
  const SQLRETURN rc = SQLExecute(handle_.get());
  // An insert or update that touches no row answers SQL_NO_DATA: no failure.
  if (rc != SQL_NO_DATA) Check(rc, handle_, "SQLExecute");
  // The column count decides whether Fetch reads at all; a statement without a result set reports
  // 0.
  SQLSMALLINT columns = 0;
  Check(SQLNumResultCols(handle_.get(), &columns), handle_, "SQLNumResultCols");
  // Rebuilt on every Execute with one entry per column, so ColumnCount and Read follow the latest
  // result.
  integerColumns_.assign(static_cast<std::size_t>(std::max<SQLSMALLINT>(columns, 0)), false);
  for (SQLSMALLINT c = 0; c < columns; ++c) {
    SQLSMALLINT type = 0;
    SQLSMALLINT scale = 0;
    SQLSMALLINT nullable = 0;
    SQLSMALLINT nameLength = 0;
    SQLULEN size = 0;
    // Only type and scale are kept. The name buffer is null with size 0, so no name is copied.
    Check(SQLDescribeColW(handle_.get(), static_cast<SQLUSMALLINT>(c + 1), nullptr, 0, &nameLength, &type, &size,
                          &scale, &nullable),
          handle_, "SQLDescribeCol");
    integerColumns_[static_cast<std::size_t>(c)] = IsIntegerType(type, scale);
  }
}

bool Statement::Fetch() {
  if (integerColumns_.empty()) return false;  // a statement without a result has no rows
  const SQLRETURN rc = SQLFetch(handle_.get());
  // SQL_NO_DATA ends the rows without raising; any other failure raises in Check.
  if (rc == SQL_NO_DATA) return false;
  Check(rc, handle_, "SQLFetch");
  return true;
}

std::optional<std::u16string> Statement::Read(int column) {
  const auto number = static_cast<SQLUSMALLINT>(column + 1);
  SQLLEN indicator = 0;
  // at() raises std::out_of_range for a column outside the result.
  if (integerColumns_.at(static_cast<std::size_t>(column))) {
    SQLBIGINT value = 0;
    Check(SQLGetData(handle_.get(), number, SQL_C_SBIGINT, &value, sizeof value, &indicator), handle_, "SQLGetData");
    // NULL is known only from the indicator; value means nothing in that case.
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    return Decimal(value);
  }
  // Text arrives in pieces of the buffer's size, each but the last one
  // filling it up to its terminator.
  std::u16string text;
  // The buffer holds 512 units, and the driver puts its terminator in the last one, so a piece
  // carries at most 511 units.
  char16_t buffer[512];
  constexpr SQLLEN kBufferBytes = sizeof buffer;
  for (;;) {
    const SQLRETURN rc = SQLGetData(handle_.get(), number, SQL_C_WCHAR, buffer, kBufferBytes, &indicator);
    if (rc == SQL_NO_DATA) break;  // every piece was read
    Check(rc, handle_, "SQLGetData");
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    // A piece is partial when the driver gives no total, or when the remaining length exceeds the
    // 1022 bytes that fit before the terminator. A 600-unit value first reports 1200 bytes, so 511
    // units are kept; the next call returns the other 89 units with indicator 178.
    const bool truncated =
        indicator == SQL_NO_TOTAL || indicator > kBufferBytes - static_cast<SQLLEN>(sizeof(char16_t));
    if (truncated) {
      text.append(buffer, std::size(buffer) - 1);
      continue;
    }
    // indicator holds the remaining bytes, so halving it gives the units of this last piece.
    text.append(buffer, static_cast<std::size_t>(indicator) / sizeof(char16_t));
    break;
  }
  return text;
}

Connection Connection::Open(std::u16string_view connectionString, int loginTimeoutSeconds) {
  Connection c;
  // The environment's ODBC version is set to 3 before a connection handle is allocated under it.
  c.env_ = Allocate(SQL_HANDLE_ENV, Handle(), "SQLAllocHandle");
  Check(SQLSetEnvAttr(c.env_.get(), SQL_ATTR_ODBC_VERSION,
                      reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(SQL_OV_ODBC3)), 0),
        c.env_, "SQLSetEnvAttr");
  c.dbc_ = Allocate(SQL_HANDLE_DBC, c.env_, "SQLAllocHandle");
  // A driver that has no login time-out simply ignores it.
  SQLSetConnectAttrW(c.dbc_.get(), SQL_ATTR_LOGIN_TIMEOUT,
                     reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(loginTimeoutSeconds)), 0);
  // A writable copy is made for the wide call and zeroed right after, so the password does not
  // stay in this buffer.
  std::u16string text(connectionString);
  const SQLRETURN rc = SQLDriverConnectW(c.dbc_.get(), nullptr, Wide(text), static_cast<SQLSMALLINT>(text.size()),
                                         nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  std::fill(text.begin(), text.end(), u'\0');
  // On failure, c is destroyed with connected_ still false, so both handles are freed without
  // SQLDisconnect.
  if (!SQL_SUCCEEDED(rc)) {
    const std::string state = FirstDiagnostic(c.dbc_).state;
    throw OdbcError("ODBC connection failed" + (state.empty() ? "" : " (" + state + ")"));
  }
  // Set only after a successful connect, because the destructor and Close disconnect only while it
  // is true.
  c.connected_ = true;
  return c;
}

Connection::Connection(Connection&& other) noexcept
    : env_(std::move(other.env_)), dbc_(std::move(other.dbc_)), connected_(other.connected_) {
  // The moved-from object must not disconnect a handle it no longer owns.
  other.connected_ = false;
}

Connection::~Connection() {
  // A destructor cannot raise, so a failed disconnect goes unreported here.
  if (connected_) SQLDisconnect(dbc_.get());
}

Statement Connection::Prepare(std::string_view sql, int queryTimeoutSeconds) {
  // The statement handle is allocated under dbc_. After Close, dbc_ is null, so the allocation
  // fails and raises OdbcError.
  Statement st(Allocate(SQL_HANDLE_STMT, dbc_, "SQLAllocHandle"));
  // Not every driver keeps a time-out; the statement then runs without one.
  SQLSetStmtAttrW(st.handle_.get(), SQL_ATTR_QUERY_TIMEOUT,
                  reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(queryTimeoutSeconds)), 0);
  // Each byte is widened to one unit, which is correct for ASCII text only.
  std::u16string text(sql.begin(), sql.end());
  Check(SQLPrepareW(st.handle_.get(), Wide(text), static_cast<SQLINTEGER>(text.size())), st.handle_, "SQLPrepare");
  return st;
}

void Connection::Close() {
  if (!connected_) return;
  // The flag is cleared first, so the destructor and a second Close do nothing even when the
  // disconnect fails.
  connected_ = false;
  const SQLRETURN rc = SQLDisconnect(dbc_.get());
  // Moving the handle into a local leaves dbc_ null and frees the handle on return, also when
  // Check raises.
  Handle dbc = std::move(dbc_);
  if (!SQL_SUCCEEDED(rc)) Check(rc, dbc, "SQLDisconnect");
}

}  // namespace qgx::addressparser::odbc
