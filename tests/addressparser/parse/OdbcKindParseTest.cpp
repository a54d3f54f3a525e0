// Whole parses of the "SQL" and "Access" kinds: the ErrorLog rows each kind
// writes, a driver error inside a parse (error code "D", its ErrorLog row,
// the library working on afterwards), and a connection text whose password
// never reaches a log row or an error.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "addressparser/FixtureParser.h"
#include "addressparser/RecordingOdbcConnection.h"
#include "addressparser/SqliteOdbc.h"
#include "addressparser/db/OdbcAddressConnection.h"
#include "addressparser/db/OdbcConnectionText.h"
#include "addressparser/parse/ParseDriver.h"
#include "support/Requires.h"

namespace qgx::addressparser {
namespace {

constexpr std::string_view kPassword = "Secret-123";

// A parser on a recording connection of kind; inner, when given, runs the
// statements for real.
struct RecordingParser {
  std::shared_ptr<OdbcScript> script = std::make_shared<OdbcScript>();
  AddressParser parser;

  explicit RecordingParser(DatabaseKind kind, std::unique_ptr<OdbcConnection> inner = nullptr) {
    parser.AttachOdbc(std::make_unique<RecordingOdbcConnection>(kind, script, std::move(inner)));
  }

  ParseResult Parse(std::u16string_view address, bool* found = nullptr) {
    ParseResult r;
    const bool f = ParseAddressCore(parser, address, r);
    if (found != nullptr) *found = f;
    return r;
  }

  std::vector<RecordedCall> Executed() const {
    std::vector<RecordedCall> executed;
    for (const RecordedCall& c : script->calls) {
      if (c.call == "Execute") executed.push_back(c);
    }
    return executed;
  }
};

// The city and district of 臺北市中正區 as the scripted database answers them.
void AnswerTaipeiZhongzheng(OdbcScript& script) {
  script.replies.push_back({"From City Left", MakeRows(5, {{"臺北市", "1", std::nullopt, std::nullopt, "N"}})});
  script.replies.push_back({"From CityArea", MakeRows(6, {{"中正區", "101", std::nullopt, "100", "100", "1"}})});
}

TEST(OdbcErrorLogTest, EachKindWritesItsRows) {
  const std::u16string address = u"火星市奧林帕斯路1號";
  RecordingParser access(DatabaseKind::Access);
  EXPECT_EQ(Utf8Field(access.Parse(address).ErrorCode), "C");
  EXPECT_EQ(
      access.Executed(),
      (std::vector<RecordedCall>{{"Execute",
                                  "INSERT INTO ErrorLog (LogCode, LogDate, LogAddress, LogDescription) VALUES (?, "
                                  "Now(), ?, ?)",
                                  {"'C'", "'火星市奧林帕斯路1號'", "''"}}}));

  RecordingParser sql(DatabaseKind::SqlServer);
  sql.Parse(address);
  std::vector<RecordedCall> expected;
  for (const char* db : {"Address", "AddressMT", "AddressBK"}) {
    expected.push_back({"Execute",
                        "INSERT INTO " + std::string(db) +
                            "..ErrorLog (LogCode, LogDate, LogAddress, LogDescription) VALUES (?, "
                            "GetDate(), ?, ?)",
                        {"'C'", "'火星市奧林帕斯路1號'", "''"}});
  }
  EXPECT_EQ(sql.Executed(), expected);

  // An unknown kind text writes none.
  RecordingParser unknown(DatabaseKind::None);
  EXPECT_EQ(Utf8Field(unknown.Parse(address).ErrorCode), "C");
  EXPECT_TRUE(unknown.Executed().empty());
}

TEST(OdbcErrorLogTest, AddressIsCutToItsColumn) {
  // 127 characters reach the record; the log keeps 120 of them.
  std::u16string address = u"火星市";
  address.append(200, u'路');
  RecordingParser access(DatabaseKind::Access);
  access.Parse(address);
  ASSERT_EQ(access.Executed().size(), 1u);
  EXPECT_EQ(access.Executed()[0].params[1], "'" + Utf8(address.substr(0, 120)) + "'");
}

TEST(OdbcDriverErrorTest, ScriptedErrorGivesDAndItsRowAndTheNextParseWorks) {
  RecordingParser access(DatabaseKind::Access);
  AnswerTaipeiZhongzheng(*access.script);
  access.script->failOn = "From Road";
  const std::u16string_view address = u"臺北市中正區重慶南路一段1號";

  bool found = false;
  const ParseResult failed = access.Parse(address, &found);
  EXPECT_EQ(Utf8Field(failed.ErrorCode), "D");
  // The district's code was found before the failure: the parse still answers it.
  EXPECT_TRUE(found);
  EXPECT_EQ(Utf8Field(failed.PostCode), "100");
  ASSERT_EQ(access.Executed().size(), 1u);
  EXPECT_EQ(access.Executed()[0].params,
            (std::vector<std::string>{"'D'", "'" + Utf8(address) + "'", "'[driver] statement failed'"}));

  access.script->failOn.clear();
  access.script->calls.clear();
  const ParseResult again = access.Parse(address, &found);
  EXPECT_EQ(Utf8Field(again.ErrorCode), "B");  // no road in the scripted database
  EXPECT_TRUE(found);
  ASSERT_EQ(access.Executed().size(), 1u);
  EXPECT_EQ(access.Executed()[0].params[0], "'B'");
}

class SqlKindDriverTest : public ::testing::Test {
 protected:
  void SetUp() override { QGX_REQUIRE_INSTALLED(test::HaveSqliteOdbcDriver(), "the SQLite ODBC driver"); }

  std::u16string ConnectionText() const {
    return platform::Utf8ToUtf16(test::SqlKindConnectionText(db.DbPath(), "User ID=sa;Pwd=" + std::string(kPassword)));
  }

  test::FixtureAddressDb db;
};

TEST_F(SqlKindDriverTest, ConnectsWithUserAndPasswordInTheText) {
  AddressParser parser;
  ASSERT_TRUE(parser.ConnectAdo(ConnectionText(), u"SQL"));
  EXPECT_EQ(parser.Kind(), DatabaseKind::SqlServer);
  ParseResult r;
  EXPECT_TRUE(ParseAddressCore(parser, u"臺北市中山區八德路二段93號", r));
  EXPECT_EQ(Utf8Field(r.PostCode), "10409");
  EXPECT_TRUE(parser.DisconnectAdo());
}

TEST_F(SqlKindDriverTest, ConnectErrorNamesNoPartOfTheText) {
  const std::string text =
      "Driver=" + (db.Dir() / "no-driver.so") + ";Database=" + db.DbPath() + ";Pwd=" + std::string(kPassword);
  try {
    OdbcAddressConnection::Open(DatabaseKind::SqlServer, platform::Utf8ToUtf16(text));
    FAIL() << "connected without a driver";
  } catch (const odbc::OdbcError& e) {
    const std::string message = e.what();
    EXPECT_EQ(message.find(kPassword), std::string::npos) << message;
    EXPECT_EQ(message.find("no-driver"), std::string::npos) << message;
  }
  AddressParser parser;
  EXPECT_FALSE(parser.ConnectAdo(platform::Utf8ToUtf16(text), u"SQL"));
}

TEST_F(SqlKindDriverTest, DriverErrorGivesDAndItsRowAndTheNextParseWorks) {
  const OdbcCredentials credentials{u"sa", platform::Utf8ToUtf16(kPassword)};
  RecordingParser sql(
      DatabaseKind::SqlServer,
      OdbcAddressConnection::Open(DatabaseKind::SqlServer, OdbcConnectionString(ConnectionText(), credentials)));
  const std::u16string_view address = u"臺北市中山區八德路二段93號";

  db.Exec("ALTER TABLE Section RENAME TO Section_gone;");
  bool found = false;
  const ParseResult failed = sql.Parse(address, &found);
  EXPECT_EQ(Utf8Field(failed.ErrorCode), "D");
  EXPECT_TRUE(found);
  EXPECT_EQ(Utf8Field(failed.RoadName), "八德路");  // what came before the failure stays
  EXPECT_EQ(Utf8Field(failed.PostCode), "104");
  // The row goes to the first of the server's logs with the driver's
  // message; SQLite refuses the database prefix of that name, and the
  // refusal stays inside the library.
  const std::vector<RecordedCall> rows = sql.Executed();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].sql.starts_with("INSERT INTO Address..ErrorLog")) << rows[0].sql;
  ASSERT_EQ(rows[0].params.size(), 3u);
  EXPECT_EQ(rows[0].params[0], "'D'");
  EXPECT_EQ(rows[0].params[1], "'" + Utf8(address) + "'");
  EXPECT_NE(rows[0].params[2].find("no such table"), std::string::npos) << rows[0].params[2];
  for (const RecordedCall& c : sql.script->calls) {
    for (const std::string& p : c.params) EXPECT_EQ(p.find(kPassword), std::string::npos) << p;
  }

  db.Exec("ALTER TABLE Section_gone RENAME TO Section;");
  const ParseResult again = sql.Parse(address, &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(Utf8Field(again.ErrorCode), "");
  EXPECT_EQ(Utf8Field(again.PostCode), "10409");
}

}  // namespace
}  // namespace qgx::addressparser
