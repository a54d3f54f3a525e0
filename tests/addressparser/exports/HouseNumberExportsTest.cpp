// Whole addresses to five-digit post codes through the exports, on the
// fixture streets whose house-number ranges decide the code: the odd and
// even sides of one section, a range that decides the district, ranges that
// disagree, a road that is not in the district the address names, lanes and
// alleys with and without rows of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "addressparser/MapuloLibrary.h"
#include "addressparser/record/ParseResult.h"
#include "platform/CodePage.h"
#include "support/FixtureAddressDb.h"

namespace qgx::test {
namespace {

using addressparser::FieldText;
using addressparser::ParseResult;

std::string Utf8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

struct AddressCase {
  std::u16string_view address;
  int result;
  std::u16string_view postCode;
  std::u16string_view errorCode;
  std::u16string_view cityAreaName;
};

class HouseNumberExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(lib.handle(), nullptr);
    ASSERT_EQ(lib.Kemu5PrepareW(db.DbPath().c_str(), "", ""), 1);
  }
  void TearDown() override { lib.Kemu5CloseW(); }

  ParseResult Parse(std::u16string_view address, int& result) {
    const std::u16string text(address);
    ParseResult record;
    result = lib.ParseAddressUTF8(text.c_str(), &record);
    return record;
  }

  MapuloLibrary& lib = MapuloLibrary::Get();
  FixtureAddressDb db;
};

TEST_F(HouseNumberExportsTest, FullAddressesToPostCodes) {
  const std::vector<AddressCase> cases = {
      // 八德路二段 in 中山區: odd and even sides.
      {u"臺北市中山區八德路二段93號", 1, u"10409", u"", u"中山區"},
      {u"臺北市中山區八德路二段120號", 1, u"10410", u"", u"中山區"},
      {u"台北市中山區八德路2段九十三號", 1, u"10409", u"", u"中山區"},
      // No district written: the road lies in three; the range decides.
      {u"臺北市八德路二段51號", 1, u"10608", u"", u"大安區"},
      {u"臺北市八德路二段61號", 1, u"10409", u"", u"中山區"},
      // 八德路一段 23號: two ranges disagree; the street's code stays.
      {u"臺北市中正區八德路一段23號", 1, u"100", u"A", u"中正區"},
      {u"臺北市中正區八德路一段25號", 1, u"10001", u"", u"中正區"},
      // 一江街 lies in 中山區, not in 大安區: found by the retry without the district.
      {u"臺北市大安區一江街50號", 1, u"10408", u"B", u"中山區"},
      {u"臺北市中山區一江街50號", 1, u"10408", u"", u"中山區"},
      // A lane the database does not know: its number is looked up on the street.
      {u"臺北市中山區一江街41巷", 1, u"10408", u"", u"中山區"},
      {u"臺北市大安區通化街101巷2號", 1, u"10605", u"", u"大安區"},
      // Lane and alley with ranges of their own.
      {u"臺北市大安區通化街39巷50弄39號", 1, u"10605", u"", u"大安區"},
      {u"臺北市大安區通化街39巷50弄8號", 1, u"10604", u"", u"大安區"},
      {u"臺北市大安區通化街39巷6號", 1, u"10604", u"", u"大安區"},
      // Dashes and formal numerals.
      {u"臺北市大安區通化街140之5號5樓", 1, u"10605", u"", u"大安區"},
      {u"臺北市大安區通化街140號", 1, u"10605", u"", u"大安區"},
      {u"臺北市大安區通化街柒拾號", 1, u"10604", u"", u"大安區"},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(Utf8(c.address));
    int result = 0;
    const ParseResult r = Parse(c.address, result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Utf8(FieldText(r.PostCode)), Utf8(c.postCode));
    EXPECT_EQ(Utf8(FieldText(r.ErrorCode)), Utf8(c.errorCode));
    EXPECT_EQ(Utf8(FieldText(r.CityAreaName)), Utf8(c.cityAreaName));
  }
}

TEST_F(HouseNumberExportsTest, SegmentsAndFullAddress) {
  int result = 0;
  const ParseResult r = Parse(u"台北市中山區八德路2段120號3樓之1", result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Utf8(FieldText(r.Number)), "120");
  EXPECT_EQ(Utf8(FieldText(r.Floor)), "3");
  EXPECT_EQ(Utf8(FieldText(r.FloorDash)), "1");
  EXPECT_EQ(Utf8(FieldText(r.FullAddress)), "104臺北市中山區八德路二段120號3之1樓");

  const ParseResult lane = Parse(u"臺北市大安區通化街39巷50弄39號", result);
  EXPECT_EQ(Utf8(FieldText(lane.FullAddress)), "106臺北市大安區通化街39巷50弄39號");
}

}  // namespace
}  // namespace qgx::test
