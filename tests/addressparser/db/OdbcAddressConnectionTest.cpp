// The ODBC layer through the SQLite ODBC driver: values bound as UTF-16 and
// as integers, long texts read in pieces, NULL, integer columns as decimal
// text, forward-only row tests, commands without rows, closing.
#include <gtest/gtest.h>

#include "addressparser/FixtureParser.h"
#include "addressparser/SqliteOdbc.h"
#include "addressparser/db/OdbcAddressConnection.h"
#include "platform/Sqlite.h"
#include "support/Requires.h"

namespace qgx::addressparser {
namespace {

class OdbcAddressConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QGX_REQUIRE_INSTALLED(test::HaveSqliteOdbcDriver(), "the SQLite ODBC driver");
    db = OdbcAddressConnection::Open(DatabaseKind::SqlServer,
                                     platform::Utf8ToUtf16(test::SqlKindConnectionText(fixture.DbPath())));
  }

  test::FixtureAddressDb fixture;
  std::unique_ptr<OdbcConnection> db;
};

TEST_F(OdbcAddressConnectionTest, BindsAndReadsValues) {
  // Longer than one piece of the reading buffer, outside ASCII, with a
  // character outside the basic plane.
  std::u16string longText;
  for (int i = 0; i < 700; ++i) longText += u"臺北𠀋";
  const SqlParam params[] = {std::u16string_view(longText), std::u16string_view(u""), std::int64_t{1},
                             std::int64_t{5'000'000'000}};
  const QueryRows rows = db->Query("SELECT ?, ?, NULL, CityNo, CityName, ? + 0 FROM City WHERE CityNo = ?",
                                   {params[0], params[1], params[3], params[2]});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.Text(0, 0).size(), longText.size());
  EXPECT_TRUE(rows.Text(0, 0) == longText);
  EXPECT_FALSE(rows.IsNull(0, 1));
  EXPECT_EQ(rows.Text(0, 1), u"");
  EXPECT_TRUE(rows.IsNull(0, 2));
  EXPECT_EQ(rows.Text(0, 3), u"1");  // an integer column, as decimal text
  EXPECT_EQ(Utf8(rows.Text(0, 4)), "臺北市");
  EXPECT_EQ(rows.Text(0, 5), u"5000000000");
}

TEST_F(OdbcAddressConnectionTest, RowTestsCommandsAndErrors) {
  const SqlParam taipei[] = {u"臺北市"};
  const SqlParam mars[] = {u"火星市"};
  EXPECT_TRUE(db->HasRows("SELECT CityNo FROM City WHERE CityName = ?", taipei));
  EXPECT_FALSE(db->HasRows("SELECT CityNo FROM City WHERE CityName = ?", mars));

  // A command without rows; the test extension gives the time.
  db->Execute(
      "INSERT INTO ErrorLog (LogCode, LogDate, LogAddress, LogDescription) VALUES (?, "
      "GetDate(), ?, ?)",
      std::vector<SqlParam>{u"D", u"臺北市'中正區", u""});
  const QueryRows logged = db->Query("SELECT LogCode, LogAddress, LogDate FROM ErrorLog", {});
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(Utf8(logged.Text(0, 1)), "臺北市'中正區");
  EXPECT_EQ(logged.Text(0, 2).size(), 19u);  // YYYY-MM-DD HH:MM:SS

  try {
    db->Query("SELECT x FROM NoSuchTable", {});
    FAIL() << "no error";
  } catch (const odbc::OdbcError& e) {
    EXPECT_NE(std::string(e.what()).find("no such table"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(db->Close());
  EXPECT_THROW(db->Query("SELECT 1", {}), odbc::OdbcError);
  EXPECT_TRUE(db->Close());  // closing twice does nothing
}

}  // namespace
}  // namespace qgx::addressparser
