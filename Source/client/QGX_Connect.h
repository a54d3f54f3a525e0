// QGX_Connect: TQGX_Connect, the desktop client's only way to talk to the
// gateway. Each method posts one gateway command as form fields to
// http://<host>:<port>/qgx and turns the reply list into a result, or into
// an exception carrying the method's failure prefix and the gateway's
// message. Transport failures (no connection, a time-out, an HTTP status
// that is not a success) pass through as platform::HttpClientError.
//
// Every call has a connect and a total time-out, so a gateway that hangs
// cannot hold the window. An instance holds no connection and belongs to one
// thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/base/Exception.h"
#include "foundation/requests/NameValueList.h"
#include "foundation/waybill/WayBillPage.h"

namespace qgx::client {

// "http://<host>:<port>", the gateway's address in requests and messages.
std::string GatewayAddress(const std::string& host, int port);

class TQGX_Connect {
 public:
  std::string FQGX_Host = "127.0.0.1";
  std::int32_t FQGX_Port = 8800;
  std::string FCustomerID;
  // Time-outs of each request.
  std::chrono::milliseconds FConnectTimeout{10000};
  std::chrono::milliseconds FTotalTimeout{60000};

  // One or more addresses, one per line; the codes joined by CR LF, trimmed.
  std::string QueryKemu5(const std::string& Address);
  // Trims the list as a whole (writing it back), sends address_1..n and
  // appends kemu5_1..n to RetKemu5.
  void QueryKemu5(std::vector<std::string>& Address, std::vector<std::string>& RetKemu5);
  // "Ver:<v> DBVer:<d> Sandbox:<s> Internet:<i>"; the two out values as sent.
  std::string QueryQGXInfo(std::string& internet_online, std::string& address_db_version);
  std::string QueryBase(const std::string& Kemu5);
  void QueryBase(const std::vector<std::string>& Kemu5, std::vector<std::string>& RetBaseName);
  // "OK" or the failure text; does not raise on a failure status.
  std::string QueryDistance(const std::vector<std::string>& kemu5_senderpostcode,
                            const std::vector<std::string>& kemu5_customerpostcode,
                            std::vector<std::string>& RetDistance);
  // "OK" or the failure text; does not raise on a failure status.
  std::string transfer_waybill(const std::string& customer_id, const TWayBillPage& WayBillPage,
                               const std::string& print_time);
  // The two halves of transfer_waybill: the form it posts (one line, every
  // value percent-encoded), and such a form posted ("OK" or the failure
  // text, as transfer_waybill answers), so that a waybill can be sent later
  // as it was printed.
  static std::string TransferWaybillForm(const std::string& customer_id, const TWayBillPage& WayBillPage,
                                         const std::string& print_time);
  std::string PostTransferWaybill(const std::string& form);
  // Replaces RetWaybillIDList by the numbers of the reply.
  void QueryWaybillIDRange(const std::string& WaybillType, int Count, std::vector<std::string>& RetWaybillIDList);
  int QueryWaybillIDRemain(const std::string& WaybillType);
  void QueryWaybillIDBetween(const std::string& WaybillType, int Count, std::string& WaybillIDStart,
                             std::string& WaybillIDEnd, int& RetCount);
  // The whole reply list, one name=value item per line.
  std::string QueryCustomer();

 private:
  std::string Url() const;
  std::string PostFields(const std::vector<std::string>& lines);
  static std::string FormOf(const std::vector<std::string>& lines);
  static void AppendFormField(std::string& stream, const std::string& name, const std::string& value);
  std::string PostStream(const std::string& stream);
};

// The failure of a gateway command: the method's prefix and the detail.
class EQGXCommandError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "Exception"; }
};

}  // namespace qgx::client
