// Whole parses through the exports that stop at the city, district, village
// or neighbourhood: the codes and error codes the host receives.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "addressparser/MapuloLibrary.h"
#include "addressparser/record/ParseResult.h"
#include "platform/CodePage.h"
#include "support/FixtureAddressDb.h"

namespace qgx::test {
namespace {

using addressparser::FieldText;
using addressparser::ParseResult;

struct ExportCase {
  const char* name;
  std::u16string_view address;
  // Expected.
  int result;
  const char* errorCode;
  const char* postCode;
  const char* zipCode;
  std::u16string_view cityName, areaName, villageName, neighborNumber;
};

void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.name; }

class DivisionExportsTest : public ::testing::TestWithParam<ExportCase> {
 protected:
  void SetUp() override {
    ASSERT_NE(lib.handle(), nullptr);
    ASSERT_EQ(lib.Kemu5PrepareW(db.DbPath().c_str(), "", ""), 1);
  }
  void TearDown() override { lib.Kemu5CloseW(); }

  MapuloLibrary& lib = MapuloLibrary::Get();
  FixtureAddressDb db;
};

std::string Utf8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

TEST_P(DivisionExportsTest, AnswersCodesAndErrorCode) {
  const ExportCase& c = GetParam();
  // As the gateway calls it: ANSI text in, ANSI codes out.
  const std::string address = platform::Utf16ToAnsi(c.address);
  char post[1024], zip[1024], error[1024];
  EXPECT_EQ(lib.ParseAddressRetErrMsg(address.c_str(), post, zip, error), c.result);
  EXPECT_STREQ(error, c.errorCode);
  EXPECT_STREQ(post, c.postCode);
  EXPECT_STREQ(zip, c.zipCode);

  ParseResult record;
  EXPECT_EQ(lib.ParseAddressUTF8(std::u16string(c.address).c_str(), &record), c.result);
  EXPECT_EQ(Utf8(FieldText(record.ErrorCode)), c.errorCode);
  EXPECT_EQ(Utf8(FieldText(record.CityName)), Utf8(c.cityName));
  EXPECT_EQ(Utf8(FieldText(record.CityAreaName)), Utf8(c.areaName));
  EXPECT_EQ(Utf8(FieldText(record.VillageName)), Utf8(c.villageName));
  EXPECT_EQ(Utf8(FieldText(record.NeighborNumber)), Utf8(c.neighborNumber));
}

// Columns: name, address; result, error code, post code, zip code; city,
// district, village, neighbourhood number.
const ExportCase kExportCases[] = {
    // Nothing below the district: its code with "B", or "C" when it has none.
    {"DistrictCode", u"台北市中正區奧林帕斯路1號", 1, "B", "100", "100", u"臺北市", u"中正區", u"", u""},
    {"DistrictCodeAfterPostCode", u"10047臺北市中正區奧林帕斯路1號", 1, "B", "100", "100", u"臺北市", u"中正區", u"",
     u""},
    {"DistrictWithoutCode", u"台南市中西區奧林帕斯路1號", -1, "C", "", "700", u"臺南市", u"中西區", u"", u""},
    {"CityFromItsOnlyDistrict", u"北屯區奧林帕斯路1號", 1, "B", "406", "406", u"臺中市", u"北屯區", u"", u""},
    {"DistrictOfACityThatKeepsIt", u"新竹縣竹東鎮奧林帕斯路1號", 1, "B", "310", "310", u"新竹縣", u"竹東鎮", u"", u""},
    {"CityOnly", u"高雄奧林帕斯路1號", -1, "C", "", "", u"高雄市", u"", u"", u""},
    // No city: "C".
    {"UnknownCity", u"火星市奧林帕斯路1號", -1, "C", "", "", u"", u"", u"", u""},
    {"TwoCityNames", u"新竹縣竹北市奧林帕斯路1號", -1, "C", "", "", u"", u"", u"", u""},
    // Village and neighbourhood: a code below the district, no error code.
    {"VillageAndNeighbourhood", u"台北市中正區光明里5鄰奧林帕斯路", 1, "", "10051", "100", u"臺北市", u"中正區",
     u"光明里", u"5"},
    {"NeighbourhoodOutsideEveryRange", u"台北市中正區光明里15鄰奧林帕斯路", 1, "", "10041", "100", u"臺北市", u"中正區",
     u"光明里", u"15"},
    // The village lies in another district of the city: found in the retry
    // without the district, which also fixes the district.
    {"VillageOfAnotherDistrict", u"台北市中山區文北里奧林帕斯路", 1, "B", "100", "100", u"臺北市", u"中正區", u"文北里",
     u""},
};

INSTANTIATE_TEST_SUITE_P(Cases, DivisionExportsTest, ::testing::ValuesIn(kExportCases),
                         [](const ::testing::TestParamInfo<ExportCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace qgx::test
