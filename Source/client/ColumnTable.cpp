#include "client/ColumnTable.h"

#include <array>

namespace qgx::client {
namespace {

constexpr std::array<TColumnDef, 35> kColumns = {{
    {"Order", "訂單編號", true, true, "訂單編號"},
    {"Member", "會員編號", true, false, ""},
    {"TrackingNumber", "託運單號", true, true, "託運單號"},
    {"SenderName", "寄件人姓名", true, true, "寄件人姓名"},
    {"SenderTEL", "寄件人電話", true, true, "寄件人電話"},
    {"SenderMobile", "寄件人手機", true, true, "寄件人手機"},
    {"SenderAddress", "寄件人地址", true, true, "寄件人地址"},
    {"ReceiverName", "收件人姓名", true, true, "收件人姓名"},
    {"ReceiverAddress", "收件人地址", true, true, "收件人地址"},
    {"ReceiverTel", "收件人電話", true, true, "收件人電話"},
    {"ReceiverMobile", "收件人手機", true, true, "收件人手機"},
    {"Memo", "備註", true, true, "備註"},
    {"SendDate", "出貨日期", true, true, "寄件日期"},
    {"DeliveryDate", "配達日期", true, true, "配達日期"},
    {"DeliveryTimeZone", "配達時間", true, true, "配達時間"},
    {"Fragile", "精密", true, true, "精密"},
    {"Precision", "易碎", true, true, "易碎"},
    {"Size", "尺寸", true, true, "尺寸"},
    {"Temperature", "溫層", true, true, "溫層"},
    {"ProductName", "商品名稱", true, true, "商品名稱"},
    {"Price", "代收金額", true, true, "代收金額"},
    {"PieceIndex", "第幾件", true, true, "第幾件"},
    {"PieceCount", "共幾件", true, true, "共幾件"},
    {"Piece", "件數", true, true, "件數"},
    {"Copy", "複數件", true, true, "複數件"},
    {"CustomerID", "契客代號", true, true, "契客代號"},
    {"SenderPostCode", "寄件人五碼", false, true, "寄件人五碼"},
    {"SenderBaseCode", "寄件人轉運站碼", false, true, "寄件人轉運站碼"},
    {"KemuPostCode", "收件人五碼", false, true, "收件人五碼"},
    {"KemuBaseCode", "收件人轉運站碼", false, true, "收件人轉運站碼"},
    {"KemuPostCode_Barcode", "收件人七碼(+號)", false, true, "收件人七碼 (+號)"},
    {"KemuPostCode_Printe", "收件人七碼(-號)", false, true, "收件人七碼 (-號)"},
    {"Memo1", "業務名稱", true, false, ""},
    {"Memo2", "業務電話", true, false, ""},
    {kSpecKey, kSpecCaption, true, false, ""},
}};

}  // namespace

std::span<const TColumnDef> Columns() { return kColumns; }

const TColumnDef* ColumnOfKey(std::string_view key) {
  for (const TColumnDef& c : kColumns)
    if (c.key == key) return &c;
  return nullptr;
}

std::string KeyOfCaption(std::string_view caption, bool exportPage) {
  for (const TColumnDef& c : kColumns)
    if (c.caption == caption && (exportPage ? c.onExport : c.onImport)) return std::string(c.key);
  return {};
}

}  // namespace qgx::client
