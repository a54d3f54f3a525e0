// WaybillUpload: how printed waybills reach the gateway: one
// transfer_waybill each, in the order printed. What the gateway cannot take
// (its port is closed, or it stops answering during the sends) is kept in
// the program folder (TUnsentWaybills) and sent, before anything printed
// later, as soon as the gateway answers again: with the next print, or at
// a tick of the import timer. A waybill the gateway answers with a failure
// is logged and not sent again, as it always was. Each batch kept and each
// batch sent later adds an activity and an app-log line.
//
// Runs on the main thread.
#pragma once

#include <string>
#include <vector>

#include "client/ClientCore.h"
#include "client/GatewayEndpoint.h"
#include "client/UnsentWaybills.h"

namespace qgx::client {

class TWaybillUpload {
 public:
  explicit TWaybillUpload(TClientCore& core) : core_(core), unsent_(core.ProgramDir()) {}

  // Sends the kept waybills and then forms (TQGX_Connect::TransferWaybillForm
  // of each printed waybill). Answers the text of the box the clerk is to
  // see ("QGX http://<host>:<port> can't be open!", or the failure that
  // stopped the sends), empty when everything went. Nothing is sent or kept
  // while the settings name no gateway host.
  std::string Send(const std::vector<std::string>& forms);
  // When waybills are kept and the gateway's port takes a connection, sends
  // them; otherwise does nothing. Shows no box.
  void SendKept();

 private:
  // The kept forms and then forms, one after another; what a failure of the
  // connection leaves is kept. Answers that failure's text.
  std::string SendInOrder(const TGatewayEndpoint& gateway, const std::vector<std::string>& forms);
  // The kept list replaced; a failure to write it is logged and shown.
  void StoreKept(const std::vector<std::string>& forms);
  void ShowKept(std::size_t count, const std::string& why);

  TClientCore& core_;
  TUnsentWaybills unsent_;
};

}  // namespace qgx::client
