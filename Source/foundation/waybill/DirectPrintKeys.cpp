/*
 * Maps each directprint key prefix to the TWayBillPage setter it fills, through a constant table
 * of prefix and member-function-pointer pairs. DirectPrintKeys exposes the table, and
 * SetDirectPrintField calls an entry's setter on a page. Of all the entries, only Product_Price_
 * gets different handling, and the test for it compares member pointers.
 */
#include "foundation/waybill/DirectPrintKeys.h"

#include "platform/Text.h"

namespace qgx {
namespace {

// Constexpr with static lifetime, so the span DirectPrintKeys returns never dangles;
// tracking_number_ must stay the first entry.
constexpr TDirectPrintKey kKeys[] = {
    {"tracking_number_", &TWayBillPage::set_tracking_number},
    {"CustomerID_", &TWayBillPage::set_CustomerID},
    {"Product_Price_", &TWayBillPage::set_Product_price},
    {"Delivery_Date_", &TWayBillPage::set_Delivery_Date},
    {"Order_No_", &TWayBillPage::set_Order_No},
    {"Sender_Kemu5_", &TWayBillPage::set_Sender_Kemu5},
    {"Sender_Base_", &TWayBillPage::set_Sender_Base},
    {"Sender_Name_", &TWayBillPage::set_Sender_Name},
    {"Sender_Address_", &TWayBillPage::set_Sender_Address},
    {"Sender_Phone_", &TWayBillPage::set_Sender_Phone},
    {"Sender_Mobile_", &TWayBillPage::set_Sender_Mobile},
    {"Receiver_Name_", &TWayBillPage::set_Receiver_Name},
    {"Receiver_Address_", &TWayBillPage::set_Receiver_Address},
    {"Receiver_Kemu5_", &TWayBillPage::set_Receiver_Kemu5},
    {"Delivery_Base_", &TWayBillPage::set_Delivery_Base},
    {"Receiver_KemuBarcode_", &TWayBillPage::set_Receiver_KemuBarcode},
    {"Receiver_KemuPrint_", &TWayBillPage::set_Receiver_KemuPrint},
    {"Receiver_Phone_", &TWayBillPage::set_Receiver_Phone},
    {"Receiver_Mobile_", &TWayBillPage::set_Receiver_Mobile},
    {"Comment_", &TWayBillPage::set_Comment},
    {"Send_Date_", &TWayBillPage::set_Send_Date},
    {"Delivery_timezone_", &TWayBillPage::set_Delivery_timezone},
    {"Temperature_", &TWayBillPage::set_Temperature},
    {"Fragile_", &TWayBillPage::set_Fragile},
    {"Precision_", &TWayBillPage::set_Precision},
    {"Package_size_", &TWayBillPage::set_Package_size},
    {"Product_Name_", &TWayBillPage::set_Product_Name},
};

}  // namespace

std::span<const TDirectPrintKey> DirectPrintKeys() { return kKeys; }

void SetDirectPrintField(TWayBillPage& page, const TDirectPrintKey& key, const std::string& value) {
  // The special case follows the setter, not the prefix: renaming the prefix keeps it, and
  // pointing the entry at another setter drops it. Example: " FREE " is stored as "free".
  if (key.set == &TWayBillPage::set_Product_price)
    page.set_Product_price(platform::LowerCase(platform::Trim(value)));
  else
    (page.*key.set)(value);
}

}  // namespace qgx
