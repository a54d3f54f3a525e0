#include "client/WaybillUpload.h"

#include <algorithm>
#include <cstddef>
#include <exception>

#include "client/QGX_Connect.h"

namespace qgx::client {

std::string TWaybillUpload::Send(const std::vector<std::string>& forms) {
  const TGatewayEndpoint gateway = GatewayEndpointOf(core_.Active());
  if (gateway.host.empty()) return {};
  const std::string where = "QGX " + gateway.Address();
  if (!gateway.IsOpen()) {
    core_.WriteAppLog("Log", "|Error|" + where + "/qgx can't be open!");
    if (!forms.empty()) {
      std::vector<std::string> kept = unsent_.Forms();
      kept.insert(kept.end(), forms.begin(), forms.end());
      StoreKept(kept);
      ShowKept(forms.size(), "QGX無法連線");
    }
    return where + " can't be open!";
  }
  const std::string failure = SendInOrder(gateway, forms);
  return failure.empty() ? std::string() : "Error occured in function HowToUseFastReport: " + failure;
}

void TWaybillUpload::SendKept() {
  if (unsent_.Empty()) return;
  const TGatewayEndpoint gateway = GatewayEndpointOf(core_.Active());
  if (gateway.host.empty() || !gateway.IsOpen()) return;
  SendInOrder(gateway, {});
}

std::string TWaybillUpload::SendInOrder(const TGatewayEndpoint& gateway, const std::vector<std::string>& forms) {
  std::vector<std::string> all = unsent_.Forms();
  const std::size_t kept = all.size();
  all.insert(all.end(), forms.begin(), forms.end());
  TQGX_Connect connect = gateway.Connect();
  std::size_t done = 0;
  std::string failure;
  try {
    for (; done < all.size(); ++done) {
      const std::string result = connect.PostTransferWaybill(all[done]);
      if (result != "OK") core_.WriteAppLog("Log", "|Error|TransferWaybill:" + result);
    }
  } catch (const std::exception& e) {
    failure = e.what();
    core_.WriteAppLog("Log", "|Error|TransferWaybill:" + failure);
  }
  const std::vector<std::string> rest(all.begin() + static_cast<std::ptrdiff_t>(done), all.end());
  if (kept > 0 || !rest.empty()) StoreKept(rest);
  const std::size_t sentKept = std::min(done, kept);
  if (sentKept > 0) {
    core_.WriteAppLog("Log", "UnsentWaybills sent=" + std::to_string(sentKept));
    core_.AddWatchAction("補傳", "已補傳 " + std::to_string(sentKept) + " 筆託運單");
  }
  // Kept ones that failed again were shown when they were kept.
  const std::size_t newlyKept = rest.size() - (kept - sentKept);
  if (newlyKept > 0) ShowKept(newlyKept, "QGX連線中斷");
  return failure;
}

void TWaybillUpload::StoreKept(const std::vector<std::string>& forms) {
  try {
    unsent_.Replace(forms);
  } catch (const std::exception& e) {
    core_.WriteAppLog("Log", std::string("|Error|UnsentWaybills:") + e.what());
    core_.AddWatchAction("錯誤", "待傳託運單無法存檔=>" + unsent_.Path());
  }
}

void TWaybillUpload::ShowKept(std::size_t count, const std::string& why) {
  core_.WriteAppLog("Log", "UnsentWaybills kept=" + std::to_string(count) + " (" + why + ")");
  core_.AddWatchAction("暫存", why + ", " + std::to_string(count) + " 筆託運單待傳");
}

}  // namespace qgx::client
