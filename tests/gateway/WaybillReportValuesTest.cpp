/*
 * Checks WaybillReportValue, which answers a report variable from a waybill page. Each case builds
 * a fresh TWayBillPage through its lambda, names a variable and gives the value expected; the loop
 * seeds the value with a marker, makes the call and compares both sides through Show. The second
 * test checks that an unknown name leaves the value alone, that a dashed delivery date makes the
 * three date variables raise EConvertError, and that a variable which does not read the date still
 * answers on that page.
 */
#include "gateway/print/WaybillReportValues.h"

#include <gtest/gtest.h>

#include <functional>

namespace qgx::gateway {
namespace {

using report::ReportValue;

// Sets up one page, asks for one variable, expects one value.
struct Case {
  // Passed to WaybillReportValue as it stands; the cases show the match ignores case, since
  // "RECEIVER_NAME" and "Product_price_cap" are both answered.
  const char* variable;
  // Fills the page before the call; the `none` lambda leaves every field at its default, which is
  // how the captions' fallbacks ("60cm", "不指定") are reached.
  std::function<void(TWayBillPage&)> page;
  // Either a number or a text; the date parts are numbers (month 1, day 5 from "20240105") and
  // everything else is text.
  ReportValue expected;
};

// Marks the kind as well as the content, so a number and a text with the same digits never compare
// equal: 1 shows as "#1" while "1" shows as "'1'". A value holding neither a number nor a text
// makes std::get throw and the test fail.
std::string Show(const ReportValue& v) {
  if (const auto* n = std::get_if<std::uint32_t>(&v)) return "#" + std::to_string(*n);
  return "'" + std::get<std::string>(v) + "'";
}

TEST(WaybillReportValues, AnswersEachVariableFromThePage) {
  const auto none = [](TWayBillPage&) {};
  // The barcode variables give eight blanks for a value that is empty or only blanks, while the
  // plain variables give the text as it is.
  const std::string eight(8, ' ');
  // clang-format off
  const Case cases[] = {
      // Prices and collect-on-delivery.
      {"Product_price_cap", [](TWayBillPage& p) { p.set_Product_price("0"); }, std::string("不收款")},
      {"Product_price_cap", [](TWayBillPage& p) { p.set_Product_price(""); }, std::string("")},
      {"Product_price_cap", [](TWayBillPage& p) { p.set_Product_price("120"); }, std::string("120")},
      {"price_in_vert", [](TWayBillPage& p) { p.set_Product_price(""); }, std::string("代\r\n收")},
      {"price_in_vert", [](TWayBillPage& p) { p.set_Product_price("120"); }, std::string("代\r\n收")},
      {"price_in_vert", [](TWayBillPage& p) { p.set_Product_price("0"); }, std::string("")},
      // Fragile and precision: Precision drives the fragile mark, Fragile the precision mark.
      {"fragileness", [](TWayBillPage& p) { p.set_Precision("Y"); }, std::string("易\r\n碎")},
      {"fragileness_in_vert", [](TWayBillPage& p) { p.set_Precision("yes"); }, std::string("易\r\n碎")},
      {"fragileness", [](TWayBillPage& p) { p.set_Fragile("Y"); }, std::string("")},
      {"precision", [](TWayBillPage& p) { p.set_Fragile("Y"); }, std::string("精\r\n密")},
      {"precision_in_vert", [](TWayBillPage& p) { p.set_Fragile("YES"); }, std::string("")},
      {"precision", [](TWayBillPage& p) { p.set_Precision("Y"); }, std::string("")},
      // Base and routing-code texts.
      {"receiver_kemu5_spec", [](TWayBillPage& p) { p.set_Delivery_Base("AB"); p.set_Receiver_Kemu5("123"); },
       std::string("AB-123")},
      {"receiver_kemu5_spec", [](TWayBillPage& p) { p.set_Delivery_Base("AB"); p.set_Receiver_Kemu5("12345"); },
       std::string("AB-123-45")},
      {"receiver_kemu5_spec", [](TWayBillPage& p) { p.set_Delivery_Base("AB"); p.set_Receiver_Kemu5("1234"); },
       std::string("")},
      // Lengths count characters, not bytes.
      {"receiver_kemu5_spec", [](TWayBillPage& p) { p.set_Delivery_Base("AB"); p.set_Receiver_Kemu5("一二三"); },
       std::string("AB-一二三")},
      {"receiver_kemu5_spec", [](TWayBillPage& p) { p.set_Delivery_Base("AB"); p.set_Receiver_Kemu5("１２３４５"); },
       std::string("AB-１２３-４５")},
      {"receiverkemu5_barcode", [](TWayBillPage& p) { p.set_Delivery_Base("AB"); p.set_Receiver_Kemu5("1234"); },
       std::string("+AB1234")},
      {"receiverkemu5_barcode", [](TWayBillPage& p) { p.set_Delivery_Base("AB"); p.set_Receiver_Kemu5("  "); },
       std::string("")},
      {"delivery_base", [](TWayBillPage& p) { p.set_Delivery_Base("AB"); }, std::string("AB")},
      // Barcode texts: eight blanks stand for an empty value.
      {"tracking_number_barcode", [](TWayBillPage& p) { p.set_tracking_number(""); }, eight},
      {"tracking_number_barcode", [](TWayBillPage& p) { p.set_tracking_number(" "); }, eight},
      {"tracking_number_barcode", [](TWayBillPage& p) { p.set_tracking_number("905123456781"); },
       std::string("905123456781")},
      {"tracking_number", [](TWayBillPage& p) { p.set_tracking_number("905123456781"); }, std::string("905123456781")},
      {"account_id", none, std::string("")},
      {"account_id_barcode", none, std::string("")},
      {"account_id_barcode", [](TWayBillPage& p) { p.set_CustomerID(" "); }, eight},
      {"account_id_barcode", [](TWayBillPage& p) { p.set_CustomerID("C1"); }, std::string("C1")},
      {"order_no_barcode", none, std::string("")},
      {"order_no", [](TWayBillPage& p) { p.set_Order_No("OD-1"); }, std::string("OD-1")},
      // Dates.
      {"Delivery_date_cap", [](TWayBillPage& p) { p.set_Delivery_Date("20240105"); }, std::string("2024/01/05")},
      {"delivery_date_mm", [](TWayBillPage& p) { p.set_Delivery_Date("20240105"); }, std::uint32_t{1}},
      {"delivery_date_dd", [](TWayBillPage& p) { p.set_Delivery_Date("20240105"); }, std::uint32_t{5}},
      {"Send_date_cap", [](TWayBillPage& p) { p.set_Send_Date("2024-01-05"); }, std::string("2024-01-05")},
      // Captions by code.
      {"package_size_cap", none, std::string("60cm")},
      {"package_size_cap", [](TWayBillPage& p) { p.set_Package_size("4"); }, std::string("150cm")},
      {"Delivery_timezone_cap", none, std::string("不指定")},
      {"Delivery_timezone_cap", [](TWayBillPage& p) { p.set_Delivery_timezone("5"); }, std::string("20~21時")},
      {"temperature_cap", [](TWayBillPage& p) { p.set_Temperature("1"); }, std::string("常溫")},
      {"temperature_cap", [](TWayBillPage& p) { p.set_Temperature("3"); }, std::string("冷凍")},
      {"temperature_in_vert", [](TWayBillPage& p) { p.set_Temperature("2"); }, std::string("冷\r\n藏")},
      {"temperature_in_vert", none, std::string("常\r\n溫")},
      // Fixed texts and the sender's name, which the gateway never prints.
      {"sender_name", [](TWayBillPage& p) { p.set_Sender_Name("王"); }, std::string("??")},
      {"distance", none, std::string("同縣市")},
      {"vorn_version", none, std::string("")},
      {"Sender_base", [](TWayBillPage& p) { p.set_Sender_Base("X"); }, std::string("")},
      // Pieces: a directprint page leaves them empty, so "/".
      {"piece_cap", [](TWayBillPage& p) { p.set_Piece_Count(""); p.set_Piece_Index(""); }, std::string("/")},
      {"piece_cap", [](TWayBillPage& p) { p.set_Piece_Count("3"); p.set_Piece_Index("2"); }, std::string("2/3")},
      {"piece_cap", [](TWayBillPage& p) { p.set_Piece_Count("0"); p.set_Piece("4"); }, std::string("件數:4")},
      {"piece_cap", [](TWayBillPage& p) { p.set_Piece_Count("0"); p.set_Piece("0"); }, std::string("")},
      // Names compare ignoring case.
      {"RECEIVER_NAME", [](TWayBillPage& p) { p.set_Receiver_Name("陳大文"); }, std::string("陳大文")},
      {"receiver_address", [](TWayBillPage& p) { p.set_Receiver_Address("台北市"); }, std::string("台北市")},
  };
  // clang-format on
  const TAPI_Common common;
  for (const Case& c : cases) {
    // A new page for each case, so that the fields one case sets cannot leak into the next.
    TWayBillPage page;
    c.page(page);
    // The marker shows a variable that leaves the value unset: its case then fails with
    // 'untouched' rather than passing on a leftover from the case before.
    ReportValue value = std::string("untouched");
    WaybillReportValue(page, c.variable, value, common);
    EXPECT_EQ(Show(value), Show(c.expected)) << c.variable;
  }
}

// An unknown name is not an error, while a date that cannot be converted is.
TEST(WaybillReportValues, UnknownNamesLeaveTheValueAndBadDatesRaise) {
  const TAPI_Common common;
  TWayBillPage page;
  // Seeded with a marker, so the check below proves that nothing was written rather than that an
  // empty text was written.
  ReportValue value = std::string("kept");
  WaybillReportValue(page, "no_such_variable", value, common);
  EXPECT_EQ(std::get<std::string>(value), "kept");

  // The dashed form is what raises; the first test shows that "20240105" gives "2024/01/05", month
  // 1 and day 5.
  page.set_Delivery_Date("2024-01-05");
  for (const char* name : {"Delivery_date_cap", "delivery_date_mm", "delivery_date_dd"})
    EXPECT_THROW(WaybillReportValue(page, name, value, common), EConvertError) << name;
  // The bad date only matters to the variables that read it, so the same page still answers
  // tracking_number.
  EXPECT_NO_THROW(WaybillReportValue(page, "tracking_number", value, common));
}

}  // namespace
}  // namespace qgx::gateway
