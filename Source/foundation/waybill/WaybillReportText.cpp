/*
 * Maps each report-variable name of the waybill templates to a function that derives its text from
 * one page. The names sit in a constant array of name and function-pointer pairs, which Table
 * turns into a hash map on first use. WaybillReportText looks a name up there and calls its
 * function. Caption helpers turn the page's code texts into printed words, and VerticalMark stacks
 * two characters for the vertical marks.
 */
#include "foundation/waybill/WaybillReportText.h"

#include <unordered_map>

#include "foundation/waybill/BarcodeText.h"
#include "foundation/waybill/RoutingCodeText.h"

namespace qgx {
namespace {

using Text = std::string (*)(const TWayBillPage&);

// The comparisons are exact: letter case counts.
bool IsYes(const std::string& flag) { return flag == "Y" || flag == "yes"; }

// Only the exact texts "2", "3" and "4" pick a larger size; anything else, including the default
// "0001", prints "60cm".
std::string PackageSize(const std::string& s) {
  if (s == "2") return "90cm";
  if (s == "3") return "120cm";
  if (s == "4") return "150cm";
  return "60cm";
}

// Code "4", the page default, matches no case and prints 不指定, as does any unknown code.
std::string TimezoneCaption(const std::string& z) {
  if (z == "1") return "9~12時";
  if (z == "2") return "12~17時";
  if (z == "3") return "17~20時";
  if (z == "5") return "20~21時";
  return "不指定";
}

// The two characters of the temperature: 常溫, 冷藏 or 冷凍.
std::string_view TemperatureFirst(const std::string& t) { return t == "2" || t == "3" ? "冷" : "常"; }
// Codes other than "2" and "3", such as the default "0001", read as 常溫, while "3" gives 冷凍.
std::string_view TemperatureSecond(const std::string& t) { return t == "2" ? "藏" : t == "3" ? "凍" : "溫"; }

// Only the exact text "0" means none: Piece_Count "3" with Piece_Index "2" gives "2/3", and an
// empty Piece_Count is not "0" and takes this branch too. The piece total is shown only when the
// count is "0".
std::string PieceCaption(const TWayBillPage& p) {
  if (p.Piece_Count() != "0") return p.Piece_Index() + "/" + p.Piece_Count();
  if (p.Piece() != "0") return "件數:" + p.Piece();
  return {};
}

// Stands for variables the table knows but shows no text for; because they are listed, they answer
// an empty text rather than nullopt.
std::string Empty(const TWayBillPage&) { return {}; }

struct Variable {
  std::string_view name;
  Text text;
};

// Captureless lambdas convert to the plain function pointer Text, which lets the whole array be
// constexpr.
constexpr Variable kVariables[] = {
    {"tracking_number", [](const TWayBillPage& p) { return p.tracking_number(); }},
    {"tracking_number_barcode", [](const TWayBillPage& p) { return BarcodeText(p.tracking_number()); }},
    {"account_id", [](const TWayBillPage& p) { return p.CustomerID(); }},
    {"account_id_barcode",
     [](const TWayBillPage& p) { return p.CustomerID().empty() ? std::string() : BarcodeText(p.CustomerID()); }},
    {"order_no", [](const TWayBillPage& p) { return p.Order_No(); }},
    {"order_no_barcode", [](const TWayBillPage& p) { return p.Order_No(); }},
    {"vorn_version", Empty},
    {"kemu5_version", Empty},
    {"delivery_base", [](const TWayBillPage& p) { return p.Delivery_Base(); }},
    {"receiverkemu5_barcode",
     [](const TWayBillPage& p) {
       // Delivery base and routing code run together after a plus, so base "12" with code "345"
       // gives "+12345"; only the routing code is tested with IsBlankText.
       return IsBlankText(p.Receiver_Kemu5()) ? std::string() : "+" + p.Delivery_Base() + p.Receiver_Kemu5();
     }},
    {"receiver_kemu5", [](const TWayBillPage& p) { return p.Receiver_Kemu5(); }},
    {"receiver_kemu5_spec",
     [](const TWayBillPage& p) {
       return IsBlankText(p.Receiver_Kemu5()) ? std::string()
                                              : DashedRoutingCode(p.Delivery_Base(), p.Receiver_Kemu5());
     }},
    {"send_date_cap", [](const TWayBillPage& p) { return p.Send_Date(); }},
    {"sender_name", [](const TWayBillPage& p) { return p.Sender_Name(); }},
    {"sender_kemu5", [](const TWayBillPage& p) { return p.Sender_Kemu5(); }},
    {"sender_address", [](const TWayBillPage& p) { return p.Sender_Address(); }},
    {"sender_phone", [](const TWayBillPage& p) { return p.Sender_Phone(); }},
    {"sender_mobile", [](const TWayBillPage& p) { return p.Sender_Mobile(); }},
    {"product_name", [](const TWayBillPage& p) { return p.Product_Name(); }},
    {"comment", [](const TWayBillPage& p) { return p.Comment(); }},
    {"package_size_cap", [](const TWayBillPage& p) { return PackageSize(p.Package_size()); }},
    {"delivery_timezone_cap", [](const TWayBillPage& p) { return TimezoneCaption(p.Delivery_timezone()); }},
    {"temperature_cap",
     [](const TWayBillPage& p) {
       // The two halves join into the caption, so Temperature "2" gives 冷藏.
       return std::string(TemperatureFirst(p.Temperature())) + std::string(TemperatureSecond(p.Temperature()));
     }},
    {"temperature_in_vert",
     [](const TWayBillPage& p) {
       return VerticalMark(TemperatureFirst(p.Temperature()), TemperatureSecond(p.Temperature()));
     }},
    {"product_price_cap",
     [](const TWayBillPage& p) { return p.Product_price() == "0" ? std::string("不收款") : p.Product_price(); }},
    {"price_in_vert",
     [](const TWayBillPage& p) { return p.Product_price() == "0" ? std::string() : VerticalMark("代", "收"); }},
    {"is_visa", Empty},
    {"temperature", Empty},
    {"sender_base", Empty},
    {"distance", [](const TWayBillPage&) { return std::string("同縣市"); }},
    // The waybill's Precision drives the fragile mark and its Fragile the
    // precision mark; the shipping programs and the order files send them so.
    {"fragileness",
     [](const TWayBillPage& p) { return IsYes(p.Precision()) ? VerticalMark("易", "碎") : std::string(); }},
    {"fragileness_in_vert",
     [](const TWayBillPage& p) { return IsYes(p.Precision()) ? VerticalMark("易", "碎") : std::string(); }},
    {"precision", [](const TWayBillPage& p) { return IsYes(p.Fragile()) ? VerticalMark("精", "密") : std::string(); }},
    {"precision_in_vert",
     [](const TWayBillPage& p) { return IsYes(p.Fragile()) ? VerticalMark("精", "密") : std::string(); }},
    {"receiver_name", [](const TWayBillPage& p) { return p.Receiver_Name(); }},
    {"receiver_address", [](const TWayBillPage& p) { return p.Receiver_Address(); }},
    {"receiver_phone", [](const TWayBillPage& p) { return p.Receiver_Phone(); }},
    {"receiver_mobile", [](const TWayBillPage& p) { return p.Receiver_Mobile(); }},
    {"piece_cap", PieceCaption},
    {"memo1", [](const TWayBillPage& p) { return p.Memo1(); }},
    {"memo2", [](const TWayBillPage& p) { return p.Memo2(); }},
};

// Built once, on the first call, by a static local whose initialisation C++ makes thread-safe;
// emplace keeps the first entry if a name repeats.
const std::unordered_map<std::string_view, Text>& Table() {
  static const std::unordered_map<std::string_view, Text> table = [] {
    std::unordered_map<std::string_view, Text> byName;
    for (const Variable& v : kVariables) byName.emplace(v.name, v.text);
    return byName;
  }();
  return table;
}

}  // namespace

// The lookup is exact, so "Tracking_Number" finds nothing and yields nullopt, while a listed name
// always yields a text, possibly empty.
std::optional<std::string> WaybillReportText(std::string_view lowerName, const TWayBillPage& p) {
  const auto& table = Table();
  const auto it = table.find(lowerName);
  if (it == table.end()) return std::nullopt;
  return it->second(p);
}

// Plain concatenation, so either part may be any length; the collect mark comes out as 代, CR LF,
// 收.
std::string VerticalMark(std::string_view first, std::string_view second) {
  return std::string(first) + "\r\n" + std::string(second);
}

}  // namespace qgx
