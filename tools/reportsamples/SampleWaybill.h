// SampleWaybill: one made-up waybill with every field a template shows, for
// the pictures of the templates and the print benchmark. No real person's
// data.
#pragma once

#include <memory>
#include <string>

#include "foundation/WayBillPage.h"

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

}  // namespace qgx::tools
