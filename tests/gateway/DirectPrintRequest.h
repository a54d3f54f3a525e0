// DirectPrintRequest: the form body of a directprint request for the
// printing tests: numbered pages of a sample waybill, each with its own
// tracking number, and the printer, template and print switch.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "foundation/requests/URLEncodeUtils.h"

namespace qgx::gateway::test {

// The keys of one page (without the number); a test overrides some.
inline std::map<std::string, std::string> SamplePageKeys(const std::string& trackingNumber) {
  return {{"tracking_number_", trackingNumber},
          {"CustomerID_", "C1"},
          {"Product_Price_", " 1200 "},
          {"Delivery_Date_", "20240105"},
          {"Order_No_", "OD" + trackingNumber.substr(trackingNumber.size() - 4)},
          {"Sender_Name_", "快樂商店"},
          {"Sender_Address_", "臺北市中正區重慶南路一段122號"},
          {"Sender_Phone_", "0223456789"},
          {"Receiver_Name_", "陳小華"},
          {"Receiver_Address_", "高雄市苓雅區四維三路2號"},
          {"Receiver_Kemu5_", "80241"},
          {"Delivery_Base_", "KH"},
          {"Receiver_Phone_", "077654321"},
          {"Receiver_Mobile_", "0912345678"},
          {"Delivery_timezone_", "2"},
          {"Temperature_", "2"},
          {"Precision_", "Y"},
          {"Product_Name_", "茶葉禮盒"}};
}

struct RequestPage {
  int number;  // the page's number in the keys
  std::map<std::string, std::string> keys;
};

inline std::string DirectPrintBody(const std::vector<RequestPage>& pages, const std::string& printer,
                                   const std::string& paper, const std::string& directprint) {
  std::string body = "cmd=directprint&printer=" + UrlEncode(printer) + "&paper=" + UrlEncode(paper) +
                     "&directprint=" + UrlEncode(directprint);
  for (const RequestPage& page : pages)
    for (const auto& [key, value] : page.keys) body += "&" + key + std::to_string(page.number) + "=" + UrlEncode(value);
  return body;
}

}  // namespace qgx::gateway::test
