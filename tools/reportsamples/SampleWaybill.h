// SampleWaybill: made-up waybills with every field a template shows, for
// the pictures of the templates, the print benchmark and the tests of the
// shipped templates: an everyday one, and one with the longest value each
// field takes, which the templates' boxes are sized for. No real person's
// data.
#pragma once

#include <memory>
#include <string>

#include "foundation/waybill/WayBillPage.h"

namespace qgx::tools {

inline std::unique_ptr<TWayBillPage> SampleWaybill(const std::string& trackingNumber = "905123456781") {
  auto p = std::make_unique<TWayBillPage>();
  p->set_tracking_number(trackingNumber);
  p->set_CustomerID("8012345678");
  p->set_Product_price("1200");
  p->set_Delivery_Date("20240105");
  p->set_Send_Date("2024/01/03");
  p->set_Order_No("OD20240103001");
  p->set_Sender_Kemu5("10045");
  p->set_Sender_Name("快樂茶行");
  p->set_Sender_Address("臺北市中正區重慶南路一段122號");
  p->set_Sender_Phone("02-2345-6789");
  p->set_Sender_Mobile("0911-222-333");
  p->set_Receiver_Name("陳小華");
  p->set_Receiver_Address("高雄市苓雅區四維三路2號5樓之1");
  p->set_Receiver_Kemu5("80241");
  p->set_Delivery_Base("KH");
  p->set_Receiver_Phone("07-765-4321");
  p->set_Receiver_Mobile("0912-345-678");
  p->set_Comment("請於下午送達，謝謝");
  p->set_Delivery_timezone("2");
  p->set_Temperature("2");
  p->set_Precision("Y");
  p->set_Fragile("");
  p->set_Package_size("2");
  p->set_Product_Name("烏龍茶葉禮盒");
  p->set_Piece_Count("");
  p->set_Piece_Index("");
  return p;
}

// The longest value of each field a template's box is sized for: tracking
// numbers of 12 digits (11 and a check digit), customer ids of 12, order
// numbers of 30 letters and figures (no run of digits, the longest Code 128
// symbol), bases of 4 characters, names of 20 characters, addresses of 60,
// goods of 20 and remarks of 40. A longer text shrinks or loses its last
// lines; a longer barcode may no longer read.
inline std::unique_ptr<TWayBillPage> LongestWaybill() {
  auto p = SampleWaybill("905123456781");
  p->set_CustomerID("801234567890");
  p->set_Product_price("120000");
  p->set_Order_No("OD-A1B2C3D4E5F6G7H8I9J0K1L2M3N");
  p->set_Sender_Name("快樂茶行股份有限公司臺北重慶南路旗艦門市");
  p->set_Sender_Address(
      "臺北市中正區重慶南路一段122號10樓之3("
      "快樂茶行股份有限公司物流中心出貨部收發室，週一至週五上午十點至下午四點出貨)");
  p->set_Sender_Phone("02-2345-6789#1234");
  p->set_Receiver_Name("財團法人高雄市快樂茶行文教基金會總收發室");
  p->set_Receiver_Address(
      "高雄市苓雅區四維三路2號5樓之1("
      "市政大樓東側門警衛室代收，平日上午九點至下午五點送達，假日請改送地下一樓管理中心櫃台)");
  p->set_Delivery_Base("KH05");
  p->set_Receiver_Phone("07-765-4321#12345");
  p->set_Comment("請於下午送達，收件人不在時請交由大樓管理室代收並來電通知，謝謝您的配合與幫忙！！");
  p->set_Product_Name("阿里山高山烏龍茶葉禮盒(四兩裝)二入提袋");
  p->set_Delivery_timezone("3");
  p->set_Temperature("3");
  p->set_Fragile("Y");
  p->set_Package_size("4");
  return p;
}

}  // namespace qgx::tools
