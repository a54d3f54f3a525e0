#include "client/ClientPrinting.h"

#include <filesystem>
#include <system_error>

#include "client/DateText.h"
#include "foundation/API_Common.h"
#include "foundation/BarcodeText.h"
#include "foundation/RoutingCodeText.h"
#include "platform/Text.h"

namespace qgx::client {
namespace {

std::string GroupedTrackingNumber(const std::string& n) {
  if (n.size() == 12) return n.substr(0, 4) + "-" + n.substr(4, 4) + "-" + n.substr(8);
  if (n.size() == 10) return n.substr(0, 4) + "-" + n.substr(4, 4) + "-" + n.substr(8);
  return n;
}

std::chrono::year_month_day DateOf(const std::string& text) {
  return TAPI_Common().TransDate(text, TAPI_Common::TTransDateForm::Client);
}

std::string TwoDigits(unsigned value) {
  return std::string(1, static_cast<char>('0' + value / 10 % 10)) + static_cast<char>('0' + value % 10);
}

std::string IsoDate(const std::chrono::year_month_day& d) {
  return std::to_string(static_cast<int>(d.year())) + "-" + TwoDigits(unsigned(d.month())) + "-" +
         TwoDigits(unsigned(d.day()));
}

bool IsNameAllowed(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find(':') == std::string::npos && name.find("..") == std::string::npos;
}

}  // namespace

bool ReportGetValue(const std::string& rawName, const TWayBillPage& p, const std::string& fileVersion,
                    const std::string& dbVersion, std::string& value) {
  const std::string name = platform::LowerCase(rawName);
  const std::string& code = p.Receiver_Kemu5();
  const bool hasCode = !IsBlankText(code);
  if (name == "tracking_number") {
    value = GroupedTrackingNumber(p.tracking_number());
  } else if (name == "tracking_number_barcode") {
    value = BarcodeText(p.tracking_number());
  } else if (name == "account_id") {
    value = p.CustomerID();
  } else if (name == "account_id_barcode") {
    value = p.CustomerID().empty() ? std::string() : BarcodeText(p.CustomerID());
  } else if (name == "order_no" || name == "order_no_barcode") {
    value = p.Order_No();
  } else if (name == "vorn_version") {
    value = fileVersion.substr(0, 6);
  } else if (name == "kemu5_version") {
    value = dbVersion;
  } else if (name == "delivery_base") {
    value = p.Delivery_Base();
  } else if (name == "receiverkemu5_barcode") {
    value = hasCode ? "+" + p.Delivery_Base() + code : std::string();
  } else if (name == "receiver_kemu5") {
    value = code;
  } else if (name == "receiver_kemu5_spec") {
    value = hasCode ? DashedRoutingCode(p.Delivery_Base(), code) : std::string();
  } else if (name == "send_date_cap") {
    value = p.Send_Date().empty() ? std::string() : IsoDate(DateOf(p.Send_Date()));
  } else if (name == "delivery_date_cap") {
    value = IsoDate(DateOf(p.Delivery_Date()));
  } else if (name == "delivery_date_mm") {
    value = TwoDigits(unsigned(DateOf(p.Delivery_Date()).month()));
  } else if (name == "delivery_date_dd") {
    value = TwoDigits(unsigned(DateOf(p.Delivery_Date()).day()));
  } else if (name == "sender_name") {
    value = p.Sender_Name();
  } else if (name == "sender_kemu5") {
    value = p.Sender_Kemu5();
  } else if (name == "sender_address") {
    value = p.Sender_Address();
  } else if (name == "sender_phone") {
    value = p.Sender_Phone();
  } else if (name == "sender_mobile") {
    value = p.Sender_Mobile();
  } else if (name == "product_name") {
    value = p.Product_Name();
  } else if (name == "comment") {
    value = p.Comment();
  } else if (name == "package_size_cap") {
    const std::string& s = p.Package_size();
    value = s == "2" ? "90cm" : s == "3" ? "120cm" : s == "4" ? "150cm" : "60cm";
  } else if (name == "delivery_timezone_cap") {
    const std::string& z = p.Delivery_timezone();
    value = z == "1" ? "9~12時" : z == "2" ? "12~17時" : z == "3" ? "17~20時" : z == "5" ? "20~21時" : "不指定";
  } else if (name == "temperature_cap" || name == "temperature_in_vert") {
    const std::string& t = p.Temperature();
    const std::string first = t == "2" || t == "3" ? "冷" : "常";
    const std::string second = t == "2" ? "藏" : t == "3" ? "凍" : "溫";
    value = name == "temperature_cap" ? first + second : first + "\r\n" + second;
  } else if (name == "product_price_cap") {
    value = p.Product_price() == "0" ? "不收款" : p.Product_price();
  } else if (name == "is_visa" || name == "temperature" || name == "sender_base") {
    value.clear();
  } else if (name == "distance") {
    value = "同縣市";
  } else if (name == "fragileness" || name == "fragileness_in_vert") {
    value = p.Precision() == "Y" || p.Precision() == "yes" ? "易\r\n碎" : "";
  } else if (name == "precision" || name == "precision_in_vert") {
    value = p.Fragile() == "Y" || p.Fragile() == "yes" ? "精\r\n密" : "";
  } else if (name == "receiver_name") {
    value = p.Receiver_Name();
  } else if (name == "receiver_address") {
    value = p.Receiver_Address();
  } else if (name == "receiver_phone") {
    value = p.Receiver_Phone();
  } else if (name == "receiver_mobile") {
    value = p.Receiver_Mobile();
  } else if (name == "piece_cap") {
    value = p.Piece_Count() != "0" ? p.Piece_Index() + "/" + p.Piece_Count()
            : p.Piece() != "0"     ? "件數:" + p.Piece()
                                   : std::string();
  } else if (name == "price_in_vert") {
    value = p.Product_price() > std::string("0") ? "代\r\n收" : "";
  } else if (name == "memo1") {
    value = p.Memo1();
  } else if (name == "memo2") {
    value = p.Memo2();
  } else {
    return false;
  }
  return true;
}

bool TClientPrinting::Print(TWayBillPageList& list) {
  const std::string& reportName = core_.strReportName;
  // Nothing is printed then, and the activity list and the app log say why,
  // naming the template (an empty name: the paper chose none).
  auto fault = [&](const std::string& what, const std::string& detail) {
    const std::string text = what + "=>" + reportName + detail;
    core_.AddWatchAction("錯誤", text);
    core_.WriteAppLog("Log", "|Error|PrintWaybills:" + text);
  };
  std::error_code ec;
  if (!IsNameAllowed(reportName) || !std::filesystem::is_regular_file(core_.ProgramDir() + reportName, ec)) {
    fault("找不到列印範本", "");
    return false;
  }
  const TClientSettings& s = core_.Active();
  bool printed = false;
  try {
    std::vector<report::BarcodeFailure> emptyBarcodes;
    try {
      emptyBarcodes = printer_.Print(core_.ProgramDir() + reportName, s.Export_Printer, list.Count(),
                                     [&](int record, const std::string& name, std::string& value) {
                                       return ReportGetValue(name, list[record], core_.string_FileVersion,
                                                             core_.address_db_version, value);
                                     });
    } catch (const std::exception& e) {
      fault("列印範本無法列印", std::string(": ") + e.what());
      throw;
    }
    printed = true;
    for (const report::BarcodeFailure& f : emptyBarcodes)
      core_.WriteAppLog("Log", "|Error|PrintWaybills:" + report::BarcodeFailureText(f));
    for (int i = 0; i < list.Count(); ++i)
      if (core_.exportColumnCount >= 0)
        core_.WriteAppLog("Log", "TData Count = " + std::to_string(core_.exportColumnCount));
    const std::string& host = s.Import_QGXHOST;
    if (host.empty()) return true;
    const int port = PortOrDefault(s.Import_QGXPORT, kDefaultQGXPort);
    const std::string where = "QGX http://" + host + ":" + std::to_string(port);
    if (!TAPI_Common().PortTCP_IsOpen(static_cast<std::uint16_t>(port), host)) {
      core_.Dialogs().ShowMessage(where + " can't be open!", "Rivo_Lumo");
      core_.WriteAppLog("Log", "|Error|" + where + "/qgx can't be open!");
      return true;
    }
    TQGX_Connect connect;
    connect.FQGX_Host = host;
    connect.FQGX_Port = port;
    for (int i = 0; i < list.Count(); ++i) {
      const TWayBillPage& page = list[i];
      connect.FCustomerID = page.CustomerID();
      const std::string result =
          connect.transfer_waybill(page.CustomerID(), page, FormatDateTime("yyyy/MM/dd HH:mm:ss", core_.Clock().Now()));
      if (result != "OK") core_.WriteAppLog("Log", "|Error|TransferWaybill:" + result);
    }
  } catch (const std::exception& e) {
    core_.Dialogs().ShowMessage(std::string("Error occured in function HowToUseFastReport: ") + e.what(), "Rivo_Lumo");
  }
  return printed;
}

}  // namespace qgx::client
