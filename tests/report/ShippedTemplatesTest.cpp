// The four templates of the program folder: each loads, binds its band and
// shows every report variable the printing programs answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/Text.h"
#include "report/Report.h"
#include "report/ReportTemplate.h"
#include "report/TemplateText.h"

namespace qgx::report {
namespace {

// fragileness and precision hold the same marks as their _in_vert twins,
// which the templates show; every other variable is on every template.
// clang-format off
const char* const kVariables[] = {
    "tracking_number", "tracking_number_barcode", "account_id", "account_id_barcode", "order_no",
    "order_no_barcode", "vorn_version", "kemu5_version", "delivery_base", "receiverkemu5_barcode",
    "receiver_kemu5", "receiver_kemu5_spec", "Send_date_cap", "Delivery_date_cap", "delivery_date_mm",
    "delivery_date_dd", "sender_name", "sender_kemu5", "sender_address", "sender_phone", "sender_mobile",
    "Product_Name", "Comment", "package_size_cap", "Delivery_timezone_cap", "temperature_cap",
    "temperature_in_vert", "Product_price_cap", "price_in_vert", "is_visa", "temperature", "Sender_base",
    "distance", "fragileness_in_vert", "precision_in_vert", "receiver_name",
    "receiver_address", "receiver_phone", "receiver_mobile", "piece_cap", "memo1", "memo2"};
// clang-format on

std::set<std::string> Lower(const std::vector<std::string>& names) {
  std::set<std::string> out;
  for (const std::string& n : names) out.insert(platform::LowerCase(n));
  return out;
}

struct Shipped {
  const char* file;
  double widthMm, heightMm;
  int copies;
};

class ShippedTemplates : public ::testing::TestWithParam<Shipped> {};

TEST_P(ShippedTemplates, LoadBindAndShowEveryVariable) {
  const std::string file = std::string(QGX_DIST_DIR) + "/" + GetParam().file;
  const ReportTemplate t = LoadTemplateFile(file);
  ASSERT_EQ(t.pages.size(), 1u);
  EXPECT_NEAR(t.pages[0].paperWidth / kPixelsPerMm, GetParam().widthMm, 0.01);
  EXPECT_NEAR(t.pages[0].paperHeight / kPixelsPerMm, GetParam().heightMm, 0.01);
  const auto band = std::find_if(t.pages[0].bands.begin(), t.pages[0].bands.end(),
                                 [](const Band& b) { return b.name == "Masterdata1"; });
  ASSERT_NE(band, t.pages[0].bands.end());
  EXPECT_EQ(band->dataSetName, "WaybillDataSet");
  EXPECT_TRUE(band->startNewPage);
  // The band fits its page.
  EXPECT_LE(band->height, t.pages[0].paperHeight - t.pages[0].topMargin - t.pages[0].bottomMargin);

  Report report;
  report.LoadFromFile(file);
  std::vector<std::string> expected(std::begin(kVariables), std::end(kVariables));
  EXPECT_EQ(Lower(report.Variables()), Lower(expected));

  // Each copy carries the tracking number in text and as a barcode.
  int trackingBarcodes = 0;
  for (const View& v : band->views)
    if (v.kind == ViewKind::Barcode && v.text.size() == 1 && v.text[0].text == "tracking_number_barcode")
      ++trackingBarcodes;
  EXPECT_EQ(trackingBarcodes, GetParam().copies);
}

// The gateway answers the delivery month and day as numbers that the
// template pads; the label wrote "1 / 05" where the client sends "01".
TEST_P(ShippedTemplates, DeliveryMonthAndDayArePaddedAlike) {
  const ReportTemplate t = LoadTemplateFile(std::string(QGX_DIST_DIR) + "/" + GetParam().file);
  int dates = 0;
  for (const Band& band : t.pages.at(0).bands)
    for (const View& v : band.views) {
      if (v.kind != ViewKind::Memo || v.text.size() != 1) continue;
      const std::string& name = v.text[0].text;
      if (name != "delivery_date_mm" && name != "delivery_date_dd") continue;
      ++dates;
      EXPECT_EQ(FormatValue(ReportValue(std::uint32_t{1}), v.displayFormat), "01") << v.name << " " << name;
      EXPECT_EQ(FormatValue(ReportValue(std::uint32_t{12}), v.displayFormat), "12") << v.name << " " << name;
    }
  EXPECT_EQ(dates, 2 * GetParam().copies);
}

INSTANTIATE_TEST_SUITE_P(All, ShippedTemplates,
                         ::testing::Values(Shipped{"waybill_label.fr3", 100, 100, 1},
                                           Shipped{"waybill_a4_1.fr3", 210, 297, 1},
                                           Shipped{"waybill_a4_2.fr3", 210, 297, 2},
                                           Shipped{"waybill_a4_3copy.fr3", 210, 297, 3}),
                         [](const ::testing::TestParamInfo<Shipped>& param) {
                           std::string name = param.param.file;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace qgx::report
