/*
 * Turns a waybill page into one name=value line and reads it back, using a single table that pairs
 * each two-letter field name with its getter and setter. Writing walks the table in order and ends
 * with the Recorder_Id as id. Reading splits the text on '&', decodes each value and calls the
 * setter whose name matches, so the two directions stay in step because both use the same table.
 */
#include "client/WaybillPageText.h"

#include <array>
#include <string_view>

#include "foundation/requests/URLEncodeUtils.h"

namespace qgx::client {
namespace {

// One table entry: the short name used in the text, and member-function pointers called as
// page.*get and page.*set.
struct TPageField {
  std::string_view name;
  const std::string& (TWayBillPage::*get)() const;
  void (TWayBillPage::*set)(const std::string&);
};

// The three address parts stand before the full address, so that setting
// them on reading does not overwrite the address as it was.
constexpr std::array kFields = {
    TPageField{"a1", &TWayBillPage::Receiver_Address1, &TWayBillPage::set_Receiver_Address1},
    TPageField{"a2", &TWayBillPage::Receiver_Address2, &TWayBillPage::set_Receiver_Address2},
    TPageField{"a3", &TWayBillPage::Receiver_Address3, &TWayBillPage::set_Receiver_Address3},
    TPageField{"tn", &TWayBillPage::tracking_number, &TWayBillPage::set_tracking_number},
    TPageField{"on", &TWayBillPage::Order_No, &TWayBillPage::set_Order_No},
    TPageField{"mb", &TWayBillPage::Member, &TWayBillPage::set_Member},
    TPageField{"sn", &TWayBillPage::Sender_Name, &TWayBillPage::set_Sender_Name},
    TPageField{"sa", &TWayBillPage::Sender_Address, &TWayBillPage::set_Sender_Address},
    TPageField{"sp", &TWayBillPage::Sender_Phone, &TWayBillPage::set_Sender_Phone},
    TPageField{"sm", &TWayBillPage::Sender_Mobile, &TWayBillPage::set_Sender_Mobile},
    TPageField{"rn", &TWayBillPage::Receiver_Name, &TWayBillPage::set_Receiver_Name},
    TPageField{"rp", &TWayBillPage::Receiver_Phone, &TWayBillPage::set_Receiver_Phone},
    TPageField{"cm", &TWayBillPage::Comment, &TWayBillPage::set_Comment},
    TPageField{"ra", &TWayBillPage::Receiver_Address, &TWayBillPage::set_Receiver_Address},
    TPageField{"pn", &TWayBillPage::Product_Name, &TWayBillPage::set_Product_Name},
    TPageField{"rm", &TWayBillPage::Receiver_Mobile, &TWayBillPage::set_Receiver_Mobile},
    TPageField{"sd", &TWayBillPage::Send_Date, &TWayBillPage::set_Send_Date},
    TPageField{"dd", &TWayBillPage::Delivery_Date, &TWayBillPage::set_Delivery_Date},
    TPageField{"dt", &TWayBillPage::Delivery_timezone, &TWayBillPage::set_Delivery_timezone},
    TPageField{"pr", &TWayBillPage::Product_price, &TWayBillPage::set_Product_price},
    TPageField{"sk", &TWayBillPage::Sender_Kemu5, &TWayBillPage::set_Sender_Kemu5},
    TPageField{"sb", &TWayBillPage::Sender_Base, &TWayBillPage::set_Sender_Base},
    TPageField{"db", &TWayBillPage::Delivery_Base, &TWayBillPage::set_Delivery_Base},
    TPageField{"rk", &TWayBillPage::Receiver_Kemu5, &TWayBillPage::set_Receiver_Kemu5},
    TPageField{"kb", &TWayBillPage::Receiver_KemuBarcode, &TWayBillPage::set_Receiver_KemuBarcode},
    TPageField{"kp", &TWayBillPage::Receiver_KemuPrint, &TWayBillPage::set_Receiver_KemuPrint},
    TPageField{"di", &TWayBillPage::Distance, &TWayBillPage::set_Distance},
    TPageField{"te", &TWayBillPage::Temperature, &TWayBillPage::set_Temperature},
    TPageField{"fr", &TWayBillPage::Fragile, &TWayBillPage::set_Fragile},
    TPageField{"pc", &TWayBillPage::Precision, &TWayBillPage::set_Precision},
    TPageField{"ps", &TWayBillPage::Package_size, &TWayBillPage::set_Package_size},
    TPageField{"wc", &TWayBillPage::WaybillCopy, &TWayBillPage::set_WaybillCopy},
    TPageField{"pt", &TWayBillPage::Piece_Count, &TWayBillPage::set_Piece_Count},
    TPageField{"pi", &TWayBillPage::Piece_Index, &TWayBillPage::set_Piece_Index},
    TPageField{"pe", &TWayBillPage::Piece, &TWayBillPage::set_Piece},
    TPageField{"ci", &TWayBillPage::CustomerID, &TWayBillPage::set_CustomerID},
    TPageField{"m1", &TWayBillPage::Memo1, &TWayBillPage::set_Memo1},
    TPageField{"m2", &TWayBillPage::Memo2, &TWayBillPage::set_Memo2},
};

}  // namespace

std::string WaybillPageText(const TWayBillPage& page) {
  std::string text;
  // The table order fixes the order of the text, for example a1=...&a2=...&a3=...&tn=..., and '&'
  // goes only between pairs.
  for (const TPageField& f : kFields) {
    if (!text.empty()) text += '&';
    text += std::string(f.name) + "=" + UrlEncodeAnsi((page.*f.get)());
  }
  // id is written last and outside the table because Recorder_Id is an integer, not a string
  // field.
  return text + "&id=" + std::to_string(page.Recorder_Id());
}

TWayBillPage WaybillPageOfText(const std::string& text) {
  TWayBillPage page;
  std::size_t start = 0;
  // Setters run in the order the pairs appear in the text, not in the table's order, so the
  // address parts reach the page before ra only because WaybillPageText wrote them first.
  while (start < text.size()) {
    std::size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view item(text.data() + start, end - start);
    // Stepping past the '&' means that a trailing '&' ends the loop, and a doubled '&' yields an
    // empty item.
    start = end + 1;
    const std::size_t eq = item.find('=');
    // An item without '=' is ignored, as is one whose name matches no entry.
    if (eq == std::string_view::npos) continue;
    const std::string_view name = item.substr(0, eq);
    const std::string value = UrlDecodeAnsi(item.substr(eq + 1));
    if (name == "id") {
      // An empty id reads as 0. A non-numeric id makes std::stol throw std::invalid_argument,
      // which propagates out of this function.
      page.set_Recorder_Id(static_cast<std::int32_t>(std::stol(value.empty() ? "0" : value)));
      continue;
    }
    // Every entry is checked, so a name given twice takes its last value; for example "tn=A&tn=B"
    // sets tracking_number to B.
    for (const TPageField& f : kFields)
      if (f.name == name) (page.*f.set)(value);
  }
  return page;
}

}  // namespace qgx::client
