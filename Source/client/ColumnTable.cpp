/*
 * Holds the single column table as a constexpr array and answers lookups by key and by caption
 * with linear scans over it. Three helpers fix each column's page flags. Both columns get a header
 * and a setter. ImportOnly columns get no export header. ExportOnly columns get no setter, so the
 * import cannot write them. The last entry, Spec, has no field at all and is offered only on
 * import.
 */
#include "client/ColumnTable.h"

#include <array>

namespace qgx::client {
namespace {

using P = TWayBillPage;
using R = TCellRule;

// Offered on both pages; the rule is AsIs unless a column names another.
constexpr TColumnDef Both(std::string_view key, std::string_view caption, std::string_view header,
                          const std::string& (P::*get)() const, void (P::*set)(const std::string&), R rule = R::AsIs) {
  return {key, caption, true, true, header, get, set, rule};
}
constexpr TColumnDef ImportOnly(std::string_view key, std::string_view caption, const std::string& (P::*get)() const,
                                void (P::*set)(const std::string&)) {
  // Never exported, so its header is empty; its cell is always taken as it is.
  return {key, caption, true, false, "", get, set, R::AsIs};
}
// Codes the import finds itself; an import list may not name them.
constexpr TColumnDef ExportOnly(std::string_view key, std::string_view caption, std::string_view header,
                                const std::string& (P::*get)() const) {
  // The null setter is what leaves these fields to the import's own lookups.
  return {key, caption, false, true, header, get, nullptr, R::AsIs};
}

// Caption and header may differ, as with SendDate (出貨日期 on the pages, 寄件日期 in the file). The array
// holds exactly as many entries as its size of 35; with fewer, the trailing entries would be
// value-initialized with empty keys.
constexpr std::array<TColumnDef, 35> kColumns = {{
    Both("Order", "訂單編號", "訂單編號", &P::Order_No, &P::set_Order_No),
    ImportOnly("Member", "會員編號", &P::Member, &P::set_Member),
    Both("TrackingNumber", "託運單號", "託運單號", &P::tracking_number, &P::set_tracking_number),
    Both("SenderName", "寄件人姓名", "寄件人姓名", &P::Sender_Name, &P::set_Sender_Name),
    Both("SenderTEL", "寄件人電話", "寄件人電話", &P::Sender_Phone, &P::set_Sender_Phone),
    Both("SenderMobile", "寄件人手機", "寄件人手機", &P::Sender_Mobile, &P::set_Sender_Mobile),
    Both("SenderAddress", "寄件人地址", "寄件人地址", &P::Sender_Address, &P::set_Sender_Address, R::SenderAddress),
    Both("ReceiverName", "收件人姓名", "收件人姓名", &P::Receiver_Name, &P::set_Receiver_Name),
    Both("ReceiverAddress", "收件人地址", "收件人地址", &P::Receiver_Address, &P::set_Receiver_Address,
         R::ReceiverAddress),
    Both("ReceiverTel", "收件人電話", "收件人電話", &P::Receiver_Phone, &P::set_Receiver_Phone),
    Both("ReceiverMobile", "收件人手機", "收件人手機", &P::Receiver_Mobile, &P::set_Receiver_Mobile),
    Both("Memo", "備註", "備註", &P::Comment, &P::set_Comment),
    Both("SendDate", "出貨日期", "寄件日期", &P::Send_Date, &P::set_Send_Date, R::Date),
    Both("DeliveryDate", "配達日期", "配達日期", &P::Delivery_Date, &P::set_Delivery_Date, R::Date),
    Both("DeliveryTimeZone", "配達時間", "配達時間", &P::Delivery_timezone, &P::set_Delivery_timezone, R::Integer),
    Both("Fragile", "精密", "精密", &P::Fragile, &P::set_Fragile, R::Upper),
    Both("Precision", "易碎", "易碎", &P::Precision, &P::set_Precision, R::Upper),
    Both("Size", "尺寸", "尺寸", &P::Package_size, &P::set_Package_size, R::Integer),
    Both("Temperature", "溫層", "溫層", &P::Temperature, &P::set_Temperature, R::Integer),
    Both("ProductName", "商品名稱", "商品名稱", &P::Product_Name, &P::set_Product_Name),
    Both("Price", "代收金額", "代收金額", &P::Product_price, &P::set_Product_price, R::Price),
    Both("PieceIndex", "第幾件", "第幾件", &P::Piece_Index, &P::set_Piece_Index),
    Both("PieceCount", "共幾件", "共幾件", &P::Piece_Count, &P::set_Piece_Count),
    Both("Piece", "件數", "件數", &P::Piece, &P::set_Piece, R::Cleaned),
    Both("Copy", "複數件", "複數件", &P::WaybillCopy, &P::set_WaybillCopy),
    Both("CustomerID", "契客代號", "契客代號", &P::CustomerID, &P::set_CustomerID, R::CustomerID),
    ExportOnly("SenderPostCode", "寄件人五碼", "寄件人五碼", &P::Sender_Kemu5),
    ExportOnly("SenderBaseCode", "寄件人轉運站碼", "寄件人轉運站碼", &P::Sender_Base),
    ExportOnly("KemuPostCode", "收件人五碼", "收件人五碼", &P::Receiver_Kemu5),
    ExportOnly("KemuBaseCode", "收件人轉運站碼", "收件人轉運站碼", &P::Delivery_Base),
    ExportOnly("KemuPostCode_Barcode", "收件人七碼(+號)", "收件人七碼 (+號)", &P::Receiver_KemuBarcode),
    ExportOnly("KemuPostCode_Printe", "收件人七碼(-號)", "收件人七碼 (-號)", &P::Receiver_KemuPrint),
    ImportOnly("Memo1", "業務名稱", &P::Memo1, &P::set_Memo1),
    ImportOnly("Memo2", "業務電話", &P::Memo2, &P::set_Memo2),
    {kSpecKey, kSpecCaption, true, false, "", nullptr, nullptr, R::AsIs},
}};

}  // namespace

// A view of a static array, so the pointers and views handed out stay valid for the program's
// life.
std::span<const TColumnDef> Columns() { return kColumns; }

// Answers the first entry with that key, as a pointer into the static table.
const TColumnDef* ColumnOfKey(std::string_view key) {
  for (const TColumnDef& c : kColumns)
    if (c.key == key) return &c;
  return nullptr;
}

// The caption must match exactly and the column must be offered on that page. 寄件人五碼 gives
// SenderPostCode on the export page and "" on the import page; 空格 gives Spec only on the import
// page.
std::string KeyOfCaption(std::string_view caption, bool exportPage) {
  for (const TColumnDef& c : kColumns)
    if (c.caption == caption && (exportPage ? c.onExport : c.onImport)) return std::string(c.key);
  return {};
}

}  // namespace qgx::client
