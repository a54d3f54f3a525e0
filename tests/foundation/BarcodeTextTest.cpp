#include "foundation/waybill/BarcodeText.h"

#include <gtest/gtest.h>

namespace qgx {
namespace {

TEST(BarcodeText, FillsOnlyTextsThatTrimToNothing) {
  const std::string eight(8, ' ');
  const struct {
    std::string text, expected;
  } cases[] = {
      {"", eight},
      {"   ", eight},
      // Trimming takes control characters too, so a tab or a line end alone
      // is as empty as a blank.
      {"\t", eight},
      {" \r\n", eight},
      {" 12 ", " 12 "},
      {"\t12", "\t12"},
      {"0000000505", "0000000505"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BarcodeText(c.text), c.expected) << "[" << c.text << "]";
    EXPECT_EQ(IsBlankText(c.text), c.expected == eight) << "[" << c.text << "]";
  }
}

}  // namespace
}  // namespace qgx
