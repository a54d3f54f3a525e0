/*
 * Sends printed waybill forms to the gateway one at a time, after any kept forms, and sorts each
 * form into sent, refused, rejected or kept. Send and SendKept both check the endpoint and then
 * run SendInOrder. Every change to the kept list goes through StoreKept, and the settled callback
 * tells the caller which of its own forms are done.
 */
#include "client/WaybillUpload.h"

#include <cctype>
#include <exception>
#include <unordered_set>

#include "client/QGX_Connect.h"
#include "foundation/requests/URLEncodeUtils.h"
#include "platform/HttpClient.h"

namespace qgx::client {
namespace {

// The text the gateway puts before the reason when the back end refused a
// waybill; every other failure leaves the waybill to be sent again.
constexpr char kRefusal[] = "傳輸失敗，原因：";

// A line as TransferWaybillForm writes it: the command first, then names
// and percent-encoded values only.
bool IsTransferForm(const std::string& form) {
  // Example: "cmd=transfer_waybill&tracking_number=123" passes. A line without '&', or with
  // another command, fails before the character scan.
  const std::size_t first = form.find('&');
  if (!form.starts_with("cmd=") || first == std::string::npos ||
      UrlDecode(form.substr(4, first - 4)) != "transfer_waybill")
    return false;
  // A line holding any byte other than letters, digits or %=&_ is not a form of this shape, so it
  // is rejected rather than posted.
  for (const char c : form)
    if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '%' && c != '=' && c != '&' && c != '_') return false;
  return true;
}

std::string TrackingNumberOf(const std::string& form) {
  const std::string key = "&tracking_number=";
  const std::size_t at = form.find(key);
  if (at == std::string::npos) return {};
  const std::size_t from = at + key.size();
  // When no '&' follows, npos minus from is huge, and substr simply takes the rest of the form.
  return UrlDecode(form.substr(from, form.find('&', from) - from));
}

}  // namespace

std::string TWaybillUpload::Send(const std::vector<std::string>& forms, const TFormsSettled& settled) {
  const TGatewayEndpoint gateway = GatewayEndpointOf(core_.Active());
  // With no host configured, nothing is sent, kept or shown, and the empty answer means no box.
  if (gateway.host.empty()) return {};
  const std::string where = "QGX " + gateway.Address();
  if (!gateway.IsOpen()) {
    core_.WriteAppLog("Log", "|Error|" + where + "/qgx can't be open!");
    if (!forms.empty()) {
      // The caller is told that all its indexes are settled only when the kept list was written;
      // the activity is shown either way.
      if (Keep(forms) && settled) {
        std::vector<std::size_t> all(forms.size());
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
        settled(all);
      }
      ShowKept(forms.size(), "QGX無法連線");
    }
    return where + " can't be open!";
  }
  const std::string failure = SendInOrder(gateway, forms, settled);
  return failure.empty() ? std::string() : "Error occured in function HowToUseFastReport: " + failure;
}

void TWaybillUpload::SendKept() {
  // Retries wait until the list on disk is the one in memory again.
  if (unsent_.RewriteFailed() && !StoreKept(unsent_.Forms())) return;
  if (unsent_.Empty()) return;
  const TGatewayEndpoint gateway = GatewayEndpointOf(core_.Active());
  if (gateway.host.empty() || !gateway.IsOpen()) return;
  // No new forms and no callback, so only the kept list is sent.
  SendInOrder(gateway, {}, {});
}

std::string TWaybillUpload::SendInOrder(const TGatewayEndpoint& gateway, const std::vector<std::string>& forms,
                                        const TFormsSettled& settled) {
  // Sentinel index for a kept form; settle strips it, so callers see only indexes into forms.
  constexpr std::size_t kKept = static_cast<std::size_t>(-1);
  struct TItem {
    std::string form;
    std::size_t index;  // in forms; kKept for a form of the kept list
  };
  std::vector<TItem> items;
  std::vector<std::string> stillKept, rejects;
  std::vector<std::size_t> keptNew, rejectedNew, alreadyKept;
  // After a failed rewrite the kept ones wait until the list can be
  // written: what was sent meanwhile must not be taken from the file again.
  const bool keptMayGo = !unsent_.RewriteFailed() || StoreKept(unsent_.Forms());
  const std::vector<std::string> kept = unsent_.Forms();
  const std::unordered_set<std::string> keptSet(kept.begin(), kept.end());
  for (const std::string& form : kept) {
    if (keptMayGo)
      items.push_back({form, kKept});
    else
      stillKept.push_back(form);
  }
  // A new form already on the kept list is sent once, in its kept place. Its index waits in
  // alreadyKept and is settled only once the list is stored.
  for (std::size_t i = 0; i < forms.size(); ++i) {
    if (keptSet.count(forms[i]) == 0)
      items.push_back({forms[i], i});
    else
      alreadyKept.push_back(i);
  }
  const auto settle = [&](std::vector<std::size_t> indexes) {
    std::erase(indexes, kKept);
    if (settled && !indexes.empty()) settled(indexes);
  };

  std::size_t sentKept = 0;
  std::string failure;
  TQGX_Connect connect = gateway.Connect();
  std::size_t done = 0;
  for (; done < items.size(); ++done) {
    const TItem& item = items[done];
    const auto reject = [&] {
      rejects.push_back(item.form);
      if (item.index != kKept) rejectedNew.push_back(item.index);
    };
    if (!IsTransferForm(item.form)) {
      reject();
      continue;
    }
    std::string result;
    try {
      result = connect.PostTransferWaybill(item.form);
    } catch (const platform::HttpStatusError& e) {
      core_.WriteAppLog("Log", std::string("|Error|TransferWaybill:") + e.what());
      // A 4xx means the gateway will not take this form, so it is set aside. Any other status
      // stops the whole batch.
      if (e.statusCode() >= 400 && e.statusCode() < 500) {
        reject();
        continue;
      }
      failure = e.what();
      break;
    } catch (const std::exception& e) {
      failure = e.what();
      core_.WriteAppLog("Log", "|Error|TransferWaybill:" + failure);
      break;
    }
    if (result == "OK") {
      if (item.index == kKept) ++sentKept;
      settle({item.index});
      continue;
    }
    core_.WriteAppLog("Log", "|Error|TransferWaybill:" + result);
    // A reply containing kRefusal drops the form for good, with an activity that names its
    // tracking number.
    const std::size_t refusal = result.find(kRefusal);
    if (refusal != std::string::npos) {
      core_.AddWatchAction("錯誤", "託運單 " + TrackingNumberOf(item.form) + " " + result.substr(refusal));
      settle({item.index});
      continue;
    }
    // Any other reply keeps the form for a later try and lets the sends continue.
    stillKept.push_back(item.form);
    if (item.index != kKept) keptNew.push_back(item.index);
  }
  // What the connection's failure left goes on the list as it stands.
  for (; done < items.size(); ++done) {
    stillKept.push_back(items[done].form);
    if (items[done].index != kKept) keptNew.push_back(items[done].index);
  }
  // Lines that cannot be set aside stay on the list rather than go.
  if (!rejects.empty()) {
    try {
      unsent_.SetAside(rejects);
      core_.WriteAppLog("Log", "UnsentWaybills rejected=" + std::to_string(rejects.size()));
      core_.AddWatchAction("錯誤", "待傳託運單無法傳送, 已移至=>" + unsent_.RejectsPath() + ", " +
                                       std::to_string(rejects.size()) + " 筆");
      settle(rejectedNew);
    } catch (const std::exception& e) {
      core_.WriteAppLog("Log", std::string("|Error|UnsentWaybills:") + e.what());
      stillKept.insert(stillKept.end(), rejects.begin(), rejects.end());
      keptNew.insert(keptNew.end(), rejectedNew.begin(), rejectedNew.end());
    }
  }
  // The file is rewritten only when there was or will be a kept list; with both empty there is
  // nothing to write.
  if ((!kept.empty() || !stillKept.empty()) && StoreKept(stillKept)) {
    // alreadyKept indexes are settled together with the new ones because their forms are on the
    // stored list. They are then trimmed off, so that keptNew {0,1} plus {2} settles three indexes
    // while ShowKept counts 2.
    keptNew.insert(keptNew.end(), alreadyKept.begin(), alreadyKept.end());
    settle(keptNew);
    keptNew.resize(keptNew.size() - alreadyKept.size());
  }
  if (sentKept > 0) {
    core_.WriteAppLog("Log", "UnsentWaybills sent=" + std::to_string(sentKept));
    core_.AddWatchAction("補傳", "已補傳 " + std::to_string(sentKept) + " 筆託運單");
  }
  // Kept ones that failed again were shown when they were kept.
  if (!keptNew.empty()) ShowKept(keptNew.size(), failure.empty() ? "QGX回覆失敗" : "QGX連線中斷");
  return failure;
}

bool TWaybillUpload::Keep(const std::vector<std::string>& forms) {
  std::vector<std::string> kept = unsent_.Forms();
  std::unordered_set<std::string> known(kept.begin(), kept.end());
  for (const std::string& form : forms)
    if (known.insert(form).second) kept.push_back(form);
  return StoreKept(kept);
}

bool TWaybillUpload::StoreKept(const std::vector<std::string>& forms) {
  try {
    unsent_.Replace(forms);
    return true;
  } catch (const std::exception& e) {
    // TellRewriteFailure answers true only for the first failure since the last successful
    // Replace, so repeated timer ticks log and show the failure once.
    if (unsent_.TellRewriteFailure()) {
      core_.WriteAppLog("Log", std::string("|Error|UnsentWaybills:") + e.what());
      core_.AddWatchAction("錯誤", "待傳託運單無法存檔=>" + unsent_.Path());
    }
    return false;
  }
}

void TWaybillUpload::ShowKept(std::size_t count, const std::string& why) {
  core_.WriteAppLog("Log", "UnsentWaybills kept=" + std::to_string(count) + " (" + why + ")");
  core_.AddWatchAction("暫存", why + ", " + std::to_string(count) + " 筆託運單待傳");
}

}  // namespace qgx::client
