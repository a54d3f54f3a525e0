/*
 * Answers report variables for one waybill page. The lower-cased variable name picks an entry of a
 * fixed table. Each entry builds its value from page fields, turning codes into captions or
 * two-line stacked marks, or parsing the delivery date through the common helpers. A name the
 * table lacks leaves the value as it was.
 */
#include "gateway/WaybillReportValues.h"

#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "foundation/BarcodeText.h"
#include "foundation/RoutingCodeText.h"
#include "platform/Text.h"

namespace qgx::gateway {
namespace {

using Value = report::ReportValue;
using Answer = Value (*)(const TWayBillPage&, const TAPI_Common&);

// The two characters of a mark, one above the other.
std::string Vertical(std::string_view first, std::string_view second) {
  // Joined by CR LF, so ("冷","藏") prints 冷 on one line and 藏 below it.
  return std::string(first) + "\r\n" + std::string(second);
}

// Only the exact texts "Y" and "yes" count; "y" or "YES" do not.
bool IsYes(const std::string& flag) { return flag == "Y" || flag == "yes"; }

// Codes 2 and 3 have their own captions; any other code, empty included, falls back to the default
// caption.
std::string TemperatureCaption(const std::string& t) {
  if (t == "2") return "冷藏";
  if (t == "3") return "冷凍";
  return "常溫";
}

// Same mapping as TemperatureCaption, split into two stacked characters.
std::string TemperatureVertical(const std::string& t) {
  if (t == "2") return Vertical("冷", "藏");
  if (t == "3") return Vertical("冷", "凍");
  return Vertical("常", "溫");
}

// Codes 2, 3 and 4 give 90, 120 and 150 cm; any other text, 1 or empty included, gives 60cm.
std::string PackageSize(const std::string& s) {
  if (s == "2") return "90cm";
  if (s == "3") return "120cm";
  if (s == "4") return "150cm";
  return "60cm";
}

// Codes 1, 2, 3 and 5 give their hour windows; 4, empty or anything else gives the unspecified
// caption.
std::string TimezoneCaption(const std::string& z) {
  if (z == "1") return "9~12時";
  if (z == "2") return "12~17時";
  if (z == "3") return "17~20時";
  if (z == "5") return "20~21時";
  return "不指定";
}

// A blank routing code gives empty text rather than a dashed code built on the delivery base
// alone.
std::string KemuSpec(const TWayBillPage& p) {
  const std::string& code = p.Receiver_Kemu5();
  if (IsBlankText(code)) return {};
  return DashedRoutingCode(p.Delivery_Base(), code);
}

std::string PieceCaption(const TWayBillPage& p) {
  // Only the exact text "0" counts as no pieces, so a piece count of 3 with index 2 gives "2/3",
  // and an empty count still takes this branch.
  if (p.Piece_Count() != "0") return p.Piece_Index() + "/" + p.Piece_Count();
  // With the count at "0", a piece total other than "0" gives the labelled total; with both "0"
  // the caption is empty.
  if (p.Piece() != "0") return "件數:" + p.Piece();
  return {};
}

// The page's date text is parsed by TransDate, then printed zero-padded as year/month/day in the
// form YYYY/MM/DD.
std::string DeliveryDateCaption(const TWayBillPage& p, const TAPI_Common& common) {
  const std::chrono::year_month_day d = common.TransDate(p.Delivery_Date());
  char text[16];
  std::snprintf(text, sizeof text, "%04d/%02u/%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return text;
}

// Built once, on the first call, and only read afterwards; its keys are all lower case to match
// the lower-cased lookup.
const std::unordered_map<std::string, Answer>& Answers() {
  static const std::unordered_map<std::string, Answer> answers = {
      {"tracking_number", [](const TWayBillPage& p, const TAPI_Common&) -> Value { return p.tracking_number(); }},
      {"tracking_number_barcode",
       [](const TWayBillPage& p, const TAPI_Common&) -> Value { return BarcodeText(p.tracking_number()); }},
      {"account_id", [](const TWayBillPage& p, const TAPI_Common&) -> Value { return p.CustomerID(); }},
      {"account_id_barcode",
       [](const TWayBillPage& p, const TAPI_Common&) -> Value {
         // An empty customer id gives empty text instead of a barcode of nothing.
         return p.CustomerID().empty() ? std::string() : BarcodeText(p.CustomerID());
       }},
      {"order_no", [](const TWayBillPage& p, const TAPI_Common&) -> Value { return p.Order_No(); }},
      {"order_no_barcode", [](const TWayBillPage& p, const TAPI_Common&) -> Value { return p.Order_No(); }},
      {"vorn_version", [](const TWayBillPage&, const TAPI_Common&) -> Value { return std::string(); }},
      {"kemu5_version", [](const TWayBillPage&, const TAPI_Common&) -> Value { return std::string(); }},
      {"delivery_base", [](const TWayBillPage& p, const TAPI_Common&) -> Value { return p.Delivery_Base(); }},
      {"receiverkemu5_barcode",
       [](const TWayBillPage& p, const TAPI_Common&) -> Value {
         // A plus sign, then the delivery base, then the routing code: base 12 and code 345 give
         // +12345; a blank code gives empty text.
         return IsBlankText(p.Receiver_Kemu5()) ? std::string() : "+" + p.Delivery_Base() + p.Receiver_Kemu5();
       }},
      {"receiver_kemu5", [](const TWayBillPage& p, const TAPI_Common&) -> Value { return p.Receiver_Kemu5(); }},
      {"receiver_kemu5_spec", [](const TWayBillPage& p, const TAPI_Common&) -> Value { return KemuSpec(p); }},
      {"send_date_cap", [](const TWayBillPage& p, const TAPI_Common&) -> Value { return p.Send_Date(); }},
      {"delivery_date_cap",
       [](const TWayBillPage& p, const TAPI_Common& c) -> Value { return DeliveryDateCaption(p, c); }},
      {"delivery_date_mm",
       [](const TWayBillPage& p, const TAPI_Common& c) -> Value {
         // Month and day go out as numbers, not text; each of the two variables parses the
         // delivery date again.
         return static_cast<std::uint32_t>(static_cast<unsigned>(c.TransDate(p.Delivery_Date()).month()));
       }},
      {"delivery_date_dd",
       [](const TWayBillPage& p, const TAPI_Common& c) -> Value {
         return static_cast<std::uint32_t>(static_cast<unsigned>(c.TransDate(p.Delivery_Date()).day()));
       }},
      {"sender_name", [](const TWayBillPage&, const TAPI_Common&) -> Value { return std::string("??"); }},
      {"sender_kemu5", [](const TWayBillPage& p, const TAPI_Common&) -> Value { return p.Sender_Kemu5(); }},
      {"sender_address", [](const TWayBillPage& p, const TAPI_Common&) -> Value { return p.Sender_Address(); }},
      {"sender_phone", [](const TWayBillPage& p, const TAPI_Common&) -> Value { return p.Sender_Phone(); }},
      {"sender_mobile", [](const TWayBillPage& p, const TAPI_Common&) -> Value { return p.Sender_Mobile(); }},
      {"product_name", [](const TWayBillPage& p, const TAPI_Common&) -> Value { return p.Product_Name(); }},
      {"comment", [](const TWayBillPage& p, const TAPI_Common&) -> Value { return p.Comment(); }},
      {"package_size_cap", [](const TWayBillPage& p, const TAPI_Common&) -> Value { return PackageSize(p.Package_size()); }},
      {"delivery_timezone_cap",
       [](const TWayBillPage& p, const TAPI_Common&) -> Value { return TimezoneCaption(p.Delivery_timezone()); }},
      {"temperature_cap",
       [](const TWayBillPage& p, const TAPI_Common&) -> Value { return TemperatureCaption(p.Temperature()); }},
      {"temperature_in_vert",
       [](const TWayBillPage& p, const TAPI_Common&) -> Value { return TemperatureVertical(p.Temperature()); }},
      {"product_price_cap",
       [](const TWayBillPage& p, const TAPI_Common&) -> Value {
         // A price of exactly "0" shows the no-collection caption; any other text, even empty, is
         // shown as given.
         return p.Product_price() == "0" ? std::string("不收款") : p.Product_price();
       }},
      {"price_in_vert",
       [](const TWayBillPage& p, const TAPI_Common&) -> Value {
         // The stacked collect-on-delivery mark appears for any price text other than "0".
         return p.Product_price() == "0" ? std::string() : Vertical("代", "收");
       }},
      {"is_visa", [](const TWayBillPage&, const TAPI_Common&) -> Value { return std::string(); }},
      {"temperature", [](const TWayBillPage&, const TAPI_Common&) -> Value { return std::string(); }},
      {"sender_base", [](const TWayBillPage&, const TAPI_Common&) -> Value { return std::string(); }},
      {"distance", [](const TWayBillPage&, const TAPI_Common&) -> Value { return std::string("同縣市"); }},
      // The request's Precision_ drives the fragile mark and Fragile_ the
      // precision mark; the shipping programs send them so.
      {"fragileness",
       [](const TWayBillPage& p, const TAPI_Common&) -> Value {
         // The plain and the vertical fragileness variables return the same stacked mark, empty
         // unless the flag is yes.
         return IsYes(p.Precision()) ? Vertical("易", "碎") : std::string();
       }},
      {"fragileness_in_vert",
       [](const TWayBillPage& p, const TAPI_Common&) -> Value {
         return IsYes(p.Precision()) ? Vertical("易", "碎") : std::string();
       }},
      {"precision",
       [](const TWayBillPage& p, const TAPI_Common&) -> Value {
         return IsYes(p.Fragile()) ? Vertical("精", "密") : std::string();
       }},
      {"precision_in_vert",
       [](const TWayBillPage& p, const TAPI_Common&) -> Value {
         return IsYes(p.Fragile()) ? Vertical("精", "密") : std::string();
       }},
      {"receiver_name", [](const TWayBillPage& p, const TAPI_Common&) -> Value { return p.Receiver_Name(); }},
      {"receiver_address", [](const TWayBillPage& p, const TAPI_Common&) -> Value { return p.Receiver_Address(); }},
      {"receiver_phone", [](const TWayBillPage& p, const TAPI_Common&) -> Value { return p.Receiver_Phone(); }},
      {"receiver_mobile", [](const TWayBillPage& p, const TAPI_Common&) -> Value { return p.Receiver_Mobile(); }},
      {"piece_cap", [](const TWayBillPage& p, const TAPI_Common&) -> Value { return PieceCaption(p); }},
      {"memo1", [](const TWayBillPage& p, const TAPI_Common&) -> Value { return p.Memo1(); }},
      {"memo2", [](const TWayBillPage& p, const TAPI_Common&) -> Value { return p.Memo2(); }},
  };
  return answers;
}

}  // namespace

// The name is lower-cased before the lookup, so Tracking_Number finds tracking_number; for an
// unknown name the value is left untouched and the caller's default stands.
void WaybillReportValue(const TWayBillPage& p, const std::string& varName, report::ReportValue& value,
                        const TAPI_Common& common) {
  const auto& answers = Answers();
  const auto it = answers.find(platform::LowerCase(varName));
  if (it != answers.end()) value = it->second(p, common);
}

}  // namespace qgx::gateway
