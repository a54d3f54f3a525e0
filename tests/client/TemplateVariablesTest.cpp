// Every report variable the shipped templates use, answered by both printing
// programs for two waybills: the client's ReportGetValue and the gateway's
// WaybillReportValue. A variable a template uses that either program stops
// answering, or whose text changes, fails here.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "client/ClientPrinting.h"
#include "foundation/base/API_Common.h"
#include "gateway/print/WaybillReportValues.h"
#include "report/ReportTemplate.h"

namespace qgx::client::test {
namespace {

// The names of the variables of every memo and barcode, as the template spells them.
std::set<std::string> VariablesOf(const std::string& file) {
  // Walks every page, band, view and text part of the loaded template and collects the text of
  // each part marked as a variable; the set drops repeats.
  std::set<std::string> names;
  for (const report::TemplatePage& page : report::LoadTemplateFile(file).pages)
    for (const report::Band& band : page.bands)
      for (const report::View& view : band.views)
        for (const report::TextPart& part : view.text)
          if (part.variable) names.insert(part.text);
  return names;
}

// Every field set, codes that pick one caption or mark each.
TWayBillPage EverydayWaybill() {
  TWayBillPage p;
  p.set_tracking_number("905123456781");
  p.set_CustomerID("8012345678");
  p.set_Product_price("1200");
  p.set_Delivery_Date("20240105");
  p.set_Send_Date("20240103");
  p.set_Order_No("OD20240103001");
  p.set_Sender_Kemu5("10045");
  p.set_Sender_Base("TP");
  p.set_Sender_Name("快樂茶行");
  p.set_Sender_Address("臺北市中正區重慶南路一段122號");
  p.set_Sender_Phone("02-2345-6789");
  p.set_Sender_Mobile("0911-222-333");
  p.set_Receiver_Name("陳小華");
  p.set_Receiver_Address("高雄市苓雅區四維三路2號5樓之1");
  p.set_Receiver_Kemu5("80241");
  p.set_Delivery_Base("KH");
  p.set_Receiver_Phone("07-765-4321");
  p.set_Receiver_Mobile("0912-345-678");
  p.set_Comment("請於下午送達");
  p.set_Delivery_timezone("2");
  p.set_Temperature("2");
  p.set_Precision("Y");
  p.set_Fragile("");
  p.set_Package_size("2");
  p.set_Product_Name("烏龍茶葉禮盒");
  p.set_Piece_Count("3");
  p.set_Piece_Index("1");
  p.set_Memo1("業務甲");
  p.set_Memo2("02-1111-2222");
  return p;
}

// The other branch of each rule: no customer, no price, a three-character
// code, pieces by count, the precision mark.
TWayBillPage SparseWaybill() {
  TWayBillPage p;
  p.set_tracking_number("1234567890");
  p.set_Product_price("");
  p.set_Delivery_Date("20241231");
  p.set_Receiver_Kemu5("104");
  p.set_Delivery_Base("北一");
  p.set_Delivery_timezone("5");
  p.set_Temperature("3");
  p.set_Fragile("Y");
  p.set_Precision("");
  p.set_Package_size("4");
  p.set_Piece_Count("0");
  p.set_Piece("2");
  return p;
}

// The two programs may spell the same value differently. For the everyday waybill, the client
// groups the tracking number in fours, "9051-2345-6781", while the gateway gives it unchanged.
struct Row {
  const char* name;
  const char* client1;  // everyday waybill
  const char* gateway1;
  const char* client2;  // sparse waybill
  const char* gateway2;
};

// "#n" is the gateway's number value n.
const Row kRows[] = {
    {"tracking_number", "9051-2345-6781", "905123456781", "1234-5678-90", "1234567890"},
    {"tracking_number_barcode", "905123456781", "905123456781", "1234567890", "1234567890"},
    {"account_id", "8012345678", "8012345678", "", ""},
    {"account_id_barcode", "8012345678", "8012345678", "", ""},
    {"order_no", "OD20240103001", "OD20240103001", "", ""},
    {"order_no_barcode", "OD20240103001", "OD20240103001", "", ""},
    {"vorn_version", "P1.9.6", "", "P1.9.6", ""},
    {"kemu5_version", "11053112", "", "11053112", ""},
    {"delivery_base", "KH", "KH", "北一", "北一"},
    {"receiverkemu5_barcode", "+KH80241", "+KH80241", "+北一104", "+北一104"},
    {"receiver_kemu5", "80241", "80241", "104", "104"},
    {"receiver_kemu5_spec", "KH-802-41", "KH-802-41", "北一-104", "北一-104"},
    {"Send_date_cap", "2024-01-03", "20240103", "", ""},
    {"Delivery_date_cap", "2024-01-05", "2024/01/05", "2024-12-31", "2024/12/31"},
    {"delivery_date_mm", "01", "#1", "12", "#12"},
    {"delivery_date_dd", "05", "#5", "31", "#31"},
    {"sender_name", "快樂茶行", "??", "", "??"},
    {"sender_kemu5", "10045", "10045", "", ""},
    {"sender_address", "臺北市中正區重慶南路一段122號", "臺北市中正區重慶南路一段122號", "", ""},
    {"sender_phone", "02-2345-6789", "02-2345-6789", "", ""},
    {"sender_mobile", "0911-222-333", "0911-222-333", "", ""},
    {"Product_Name", "烏龍茶葉禮盒", "烏龍茶葉禮盒", "", ""},
    {"Comment", "請於下午送達", "請於下午送達", "", ""},
    {"package_size_cap", "90cm", "90cm", "150cm", "150cm"},
    {"Delivery_timezone_cap", "12~17時", "12~17時", "20~21時", "20~21時"},
    {"temperature_cap", "冷藏", "冷藏", "冷凍", "冷凍"},
    {"temperature_in_vert", "冷\r\n藏", "冷\r\n藏", "冷\r\n凍", "冷\r\n凍"},
    {"Product_price_cap", "1200", "1200", "", ""},
    {"price_in_vert", "代\r\n收", "代\r\n收", "", "代\r\n收"},
    {"is_visa", "", "", "", ""},
    {"temperature", "", "", "", ""},
    {"Sender_base", "", "", "", ""},
    {"distance", "同縣市", "同縣市", "同縣市", "同縣市"},
    {"fragileness", "易\r\n碎", "易\r\n碎", "", ""},
    {"fragileness_in_vert", "易\r\n碎", "易\r\n碎", "", ""},
    {"precision", "", "", "精\r\n密", "精\r\n密"},
    {"precision_in_vert", "", "", "精\r\n密", "精\r\n密"},
    {"receiver_name", "陳小華", "陳小華", "", ""},
    {"receiver_address", "高雄市苓雅區四維三路2號5樓之1", "高雄市苓雅區四維三路2號5樓之1", "", ""},
    {"receiver_phone", "07-765-4321", "07-765-4321", "", ""},
    {"receiver_mobile", "0912-345-678", "0912-345-678", "", ""},
    {"piece_cap", "1/3", "1/3", "件數:2", "件數:2"},
    {"memo1", "業務甲", "業務甲", "", ""},
    {"memo2", "02-1111-2222", "02-1111-2222", "", ""},
};

std::string ClientValue(const TWayBillPage& page, const std::string& name) {
  // The value starts as "untouched", so a call that reports success without setting it shows up in
  // the comparison. A false return reads as "(unknown)". The version texts passed in are why
  // vorn_version and kemu5_version have client values and empty gateway ones.
  std::string value = "untouched";
  if (!ReportGetValue(name, page, "P1.9.6", "11053112", value)) return "(unknown)";
  return value;
}

std::string GatewayValue(const TWayBillPage& page, const std::string& name) {
  // A single TAPI_Common is built on first use and shared by every gateway call.
  static const TAPI_Common common;
  // Preset to "(unknown)", the value stays that way when the gateway leaves a name unanswered. A
  // uint32 result is shown as '#' plus the number, to match the "#n" entries in kRows.
  report::ReportValue value = std::string("(unknown)");
  gateway::WaybillReportValue(page, name, value, common);
  if (const auto* n = std::get_if<std::uint32_t>(&value)) return "#" + std::to_string(*n);
  return std::get<std::string>(value);
}

// First, every variable the four templates use must have a row in kRows, and each template must
// use more than ten. Then each row is checked for both waybills in both programs, so a changed
// text fails with the variable's name.
TEST(TemplateVariablesTest, BothProgramsAnswerEveryVariableOfTheShippedTemplates) {
  std::set<std::string> pinned;
  for (const Row& row : kRows) pinned.insert(row.name);
  for (const char* file : {"waybill_label.fr3", "waybill_a4_1.fr3", "waybill_a4_2.fr3", "waybill_a4_3copy.fr3"}) {
    // The templates are read from QGX_DIST_DIR joined with each file name.
    const std::set<std::string> used = VariablesOf(std::string(QGX_DIST_DIR) + "/" + file);
    EXPECT_GT(used.size(), 10u) << file;
    for (const std::string& name : used) EXPECT_TRUE(pinned.contains(name)) << file << ": " << name;
  }
  const TWayBillPage everyday = EverydayWaybill();
  const TWayBillPage sparse = SparseWaybill();
  for (const Row& row : kRows) {
    EXPECT_EQ(ClientValue(everyday, row.name), row.client1) << row.name;
    EXPECT_EQ(GatewayValue(everyday, row.name), row.gateway1) << row.name;
    EXPECT_EQ(ClientValue(sparse, row.name), row.client2) << row.name;
    EXPECT_EQ(GatewayValue(sparse, row.name), row.gateway2) << row.name;
  }
}

}  // namespace
}  // namespace qgx::client::test
