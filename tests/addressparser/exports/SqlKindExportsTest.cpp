// The "SQL" kind through the exports, as a host uses it: ConnectDatabase
// over the SQLite ODBC driver on the fixture database (the test extension
// supplies the SQL Server functions), DisconnectDatabase at the end. The
// end-to-end addresses of the SQLite kind give the same codes, segments and
// full address through both kinds; a driver error inside a parse gives "D"
// and the library goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "addressparser/MapuloLibrary.h"
#include "addressparser/SqliteOdbc.h"
#include "addressparser/record/ParseResult.h"
#include "platform/CodePage.h"
#include "support/FixtureAddressDb.h"
#include "support/Requires.h"

namespace qgx::test {
namespace {

using addressparser::FieldText;
using addressparser::ParseResult;

std::string Utf8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

template <std::size_t N>
std::string Utf8(const char16_t (&field)[N]) {
  return Utf8(FieldText(field));
}

struct AddressCase {
  std::u16string_view address;
  int result;
  const char* postCode;
  const char* errorCode;
};

struct Parsed {
  int result = 0;
  ParseResult record{};
};

class SqlKindExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(lib.handle(), nullptr);
    QGX_REQUIRE_INSTALLED(HaveSqliteOdbcDriver(), "the SQLite ODBC driver");
  }
  void TearDown() override {
    // Leave the process-wide parser closed for the next test.
    lib.Kemu5CloseW();
    lib.DisconnectDatabase();
  }

  int Connect() {
    return lib.ConnectDatabase(SqlKindConnectionText(db.DbPath(), "User ID=sa;Pwd=Secret-123").c_str(), "SQL");
  }

  Parsed Parse(std::u16string_view address) {
    const std::u16string text(address);
    Parsed p;
    p.result = lib.ParseAddressUTF8(text.c_str(), &p.record);
    return p;
  }

  MapuloLibrary& lib = MapuloLibrary::Get();
  FixtureAddressDb db;
};

// Columns: address; result, post code and error code of both kinds.
const AddressCase kAddressCases[] = {
    // Divisions, villages and neighbourhoods.
    {u"台北市中正區奧林帕斯路1號", 1, "100", "B"},
    {u"10047臺北市中正區奧林帕斯路1號", 1, "100", "B"},
    {u"台南市中西區奧林帕斯路1號", -1, "", "C"},
    {u"北屯區奧林帕斯路1號", 1, "406", "B"},
    {u"新竹縣竹東鎮奧林帕斯路1號", 1, "310", "B"},
    {u"高雄奧林帕斯路1號", -1, "", "C"},
    {u"火星市奧林帕斯路1號", -1, "", "C"},
    {u"新竹縣竹北市奧林帕斯路1號", -1, "", "C"},
    {u"台北市中正區光明里5鄰奧林帕斯路", 1, "10051", ""},
    {u"台北市中正區光明里15鄰奧林帕斯路", 1, "10041", ""},
    {u"台北市中山區文北里奧林帕斯路", 1, "100", "B"},
    // Roads, sections, lanes and alleys.
    {u"臺北市中正區重慶南路一段15巷10弄2號", 1, "10050", ""},
    {u"臺北市中山區中山北路二段12巷5弄3號", 1, "10457", ""},  // 中山 and the longer 中山北路
    {u"臺北市中正區重慶南路一段福德巷仁愛弄1號", 1, "10046", ""},
    {u"臺北市中正區重慶南路一段新福德巷3號", 1, "10047", ""},
    {u"臺中市西屯區臺灣大道十一段1號", 1, "40760", ""},
    {u"高雄市前鎮區成功二路4巷1弄1號", 1, "80653", ""},
    {u"高雄市中華5路3號", 1, "806", ""},
    // House numbers.
    {u"臺北市中山區八德路二段93號", 1, "10409", ""},
    {u"臺北市中山區八德路二段120號", 1, "10410", ""},
    {u"台北市中山區八德路2段九十三號", 1, "10409", ""},
    {u"臺北市八德路二段51號", 1, "10608", ""},
    {u"臺北市八德路二段61號", 1, "10409", ""},
    {u"臺北市中正區八德路一段23號", 1, "100", "A"},
    {u"臺北市中正區八德路一段25號", 1, "10001", ""},
    {u"臺北市大安區一江街50號", 1, "10408", "B"},
    {u"臺北市中山區一江街41巷", 1, "10408", ""},
    {u"臺北市大安區通化街101巷2號", 1, "10605", ""},
    {u"臺北市大安區通化街39巷50弄39號", 1, "10605", ""},
    {u"臺北市大安區通化街39巷50弄8號", 1, "10604", ""},
    {u"臺北市大安區通化街39巷6號", 1, "10604", ""},
    {u"臺北市大安區通化街140之5號5樓", 1, "10605", ""},
    {u"臺北市大安區通化街柒拾號", 1, "10604", ""},
};

TEST_F(SqlKindExportsTest, AddressesGiveTheSameResultsThroughBothKinds) {
  std::vector<Parsed> sqlite;
  ASSERT_EQ(lib.Kemu5PrepareW(db.DbPath().c_str(), "", ""), 1);
  for (const AddressCase& c : kAddressCases) sqlite.push_back(Parse(c.address));
  ASSERT_EQ(lib.Kemu5CloseW(), 1);

  ASSERT_EQ(Connect(), 1);
  for (std::size_t i = 0; i < std::size(kAddressCases); ++i) {
    const AddressCase& c = kAddressCases[i];
    SCOPED_TRACE(Utf8(c.address));
    const Parsed sql = Parse(c.address);
    for (const Parsed* p : std::vector<const Parsed*>{&sqlite[i], &sql}) {
      EXPECT_EQ(p->result, c.result);
      EXPECT_EQ(Utf8(p->record.PostCode), c.postCode);
      EXPECT_EQ(Utf8(p->record.ErrorCode), c.errorCode);
    }
    EXPECT_EQ(Utf8(sql.record.ZipCode), Utf8(sqlite[i].record.ZipCode));
    EXPECT_EQ(Utf8(sql.record.CityAreaName), Utf8(sqlite[i].record.CityAreaName));
    EXPECT_EQ(Utf8(sql.record.FullAddress), Utf8(sqlite[i].record.FullAddress));
  }
  EXPECT_EQ(lib.DisconnectDatabase(), 1);
}

TEST_F(SqlKindExportsTest, ConnectedKindAnswersNoLookups) {
  ASSERT_EQ(Connect(), 1);
  // The lookups read the SQLite database only; the routing texts carry no base name.
  EXPECT_STREQ(lib.Kemu5GetAddressDBVerW(), "");
  EXPECT_STREQ(lib.Kemu5GetBaseNameW("10048"), "");
  EXPECT_STREQ(lib.Kemu5IsSpecialZip("951"), "false");
  const std::string address = platform::Utf16ToAnsi(u"臺北市中山區八德路二段93號");
  EXPECT_STREQ(lib.Kemu5GetBasePostCodeW(address.c_str()), "+10409");
  EXPECT_EQ(lib.DisconnectDatabase(), 1);
  EXPECT_EQ(lib.DisconnectDatabase(), -1);
}

TEST_F(SqlKindExportsTest, DriverErrorInAParseGivesDAndTheLibraryGoesOn) {
  ASSERT_EQ(Connect(), 1);
  const std::u16string_view address = u"臺北市中山區八德路二段93號";
  ASSERT_EQ(Utf8(Parse(address).record.PostCode), "10409");

  // The road table goes away under the open connection: the road stage's
  // statement fails in the driver.
  db.Exec("ALTER TABLE Road RENAME TO Road_gone;");
  const Parsed failed = Parse(address);
  EXPECT_EQ(Utf8(failed.record.ErrorCode), "D");
  // The district's code stands: the parse found a post code before the failure.
  EXPECT_EQ(failed.result, 1);
  EXPECT_EQ(Utf8(failed.record.PostCode), "104");
  EXPECT_EQ(Utf8(failed.record.CityAreaName), "中山區");

  db.Exec("ALTER TABLE Road_gone RENAME TO Road;");
  const Parsed again = Parse(address);
  EXPECT_EQ(again.result, 1);
  EXPECT_EQ(Utf8(again.record.PostCode), "10409");
  EXPECT_EQ(Utf8(again.record.ErrorCode), "");
  EXPECT_EQ(lib.DisconnectDatabase(), 1);
}

TEST_F(SqlKindExportsTest, ConnectionThatFailsFindsNothing) {
  // The driver never creates a database file (NoCreat): the open fails.
  const std::string missing = db.Dir() / "missing.sqlite";
  EXPECT_EQ(lib.ConnectDatabase(SqlKindConnectionText(missing).c_str(), "SQL"), -1);
  EXPECT_EQ(Parse(u"臺北市中山區八德路二段93號").record.ErrorCode[0], u'C');
  EXPECT_EQ(lib.DisconnectDatabase(), 1);
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace qgx::test
