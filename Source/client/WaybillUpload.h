// WaybillUpload: how printed waybills reach the gateway: one
// transfer_waybill each, in the order printed. What the gateway cannot take
// now (its port is closed, it stops answering during the sends, or it
// answers with a failure other than its back end's refusal of that
// waybill, such as a back end it cannot reach) is kept in the program
// folder (TUnsentWaybills) and sent, before anything printed later, as soon
// as the gateway answers again: with the next print, or at a tick of the
// import timer. Only a waybill the back end refused ("傳輸失敗，原因：...")
// is dropped, with an activity "錯誤" naming it; a kept line that is no
// transfer form, or that the gateway answers with a 4xx, is set aside into
// the rejects file, said once per batch, and the rest go on. Only what the
// gateway answered OK counts as sent.
//
// Runs on the main thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "client/ClientCore.h"
#include "client/GatewayEndpoint.h"
#include "client/UnsentWaybills.h"

namespace qgx::client {

// Told, by their indexes into the forms given to Send, of the forms whose
// fate is settled: sent, refused, set aside or written into the kept list.
using TFormsSettled = std::function<void(const std::vector<std::size_t>& indexes)>;

class TWaybillUpload {
 public:
  explicit TWaybillUpload(TClientCore& core) : core_(core), unsent_(core.Unsent()) {}

  // Sends the kept waybills and then forms (TQGX_Connect::TransferWaybillForm
  // of each printed waybill). Answers the text of the box the clerk is to
  // see ("QGX http://<host>:<port> can't be open!", or the failure that
  // stopped the sends), empty when everything went. Nothing is sent or kept
  // while the settings name no gateway host. A form already kept is not
  // kept twice.
  std::string Send(const std::vector<std::string>& forms, const TFormsSettled& settled = {});
  // When waybills are kept and the gateway's port takes a connection, sends
  // them; otherwise does nothing. After a failed rewrite of the kept list,
  // sends nothing until the list can be written again. Shows no box.
  void SendKept();

 private:
  // The kept forms and then forms, one after another. Answers the failure
  // of the connection that stopped the sends.
  std::string SendInOrder(const TGatewayEndpoint& gateway, const std::vector<std::string>& forms,
                          const TFormsSettled& settled);
  // forms added to the kept list (those not already in it); true when the
  // list was written.
  bool Keep(const std::vector<std::string>& forms);
  // The kept list replaced; a failure to write it is logged and shown once.
  bool StoreKept(const std::vector<std::string>& forms);
  void ShowKept(std::size_t count, const std::string& why);

  TClientCore& core_;
  TUnsentWaybills& unsent_;
};

}  // namespace qgx::client
