/*
 * Talks to the gateway's /qgx endpoint. Each command builds name=value lines, encodes them as a
 * form body, posts it with the connection's timeouts and reads the '&'-separated reply into a
 * NameValueList. The query methods throw EQGXCommandError when the status is not OK, while
 * QueryDistance and PostTransferWaybill return the failure text, or "OK". Numbered fields such as
 * address_1 and address_2 pair each request line with the reply value of the same index, starting
 * at 1.
 */
#include "client/QGX_Connect.h"

#include <charconv>

#include "client/TextLines.h"
#include "foundation/base/API_Common.h"
#include "foundation/requests/URLEncodeUtils.h"
#include "platform/HttpClient.h"
#include "platform/Text.h"

namespace qgx::client {
namespace {

constexpr char kFormType[] = "application/x-www-form-urlencoded";

// Every line ends in CR LF, the last one too; callers trim the result.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

NameValueList ReadReply(const std::string& body) {
  NameValueList reply;
  reply.SetDelimitedText(body, '&');
  return reply;
}

// Empty when the status is OK; otherwise the prefix and the gateway's detail.
std::string FailureText(const NameValueList& reply, const std::string& prefix) {
  // Any status other than exactly OK, a missing one included, is a failure.
  if (reply.Values("status") == "OK") return {};
  const std::string message = reply.Values("message");
  // The gateway's message arrives URL-encoded and is decoded here; an empty message gives a fixed
  // placeholder after the prefix.
  return prefix + (message.empty() ? std::string("Unknow") : UrlDecode(message));
}

void CheckStatus(const NameValueList& reply, const std::string& prefix) {
  const std::string failure = FailureText(reply, prefix);
  if (!failure.empty()) throw EQGXCommandError(failure);
}

int IntegerOr0(const std::string& text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a decimal int: "12a", "", a leading blank or an out-of-range value all
  // give 0.
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

std::string GatewayAddress(const std::string& host, int port) { return "http://" + host + ":" + std::to_string(port); }

std::string TQGX_Connect::Url() const { return GatewayAddress(FQGX_Host, FQGX_Port) + "/qgx"; }

void TQGX_Connect::AppendFormField(std::string& stream, const std::string& name, const std::string& value) {
  // Fields are joined with '&', and the first field gets none.
  if (!stream.empty()) stream += '&';
  // Letters and digits go as they are; everything else is percent-encoded,
  // so that characters the gateway strips from raw values ('"', '\', '<',
  // '>', '&') and '+' arrive as sent.
  stream += name + "=" + UrlEncode(value);
}

std::string TQGX_Connect::FormOf(const std::vector<std::string>& lines) {
  std::string body;
  for (const std::string& line : lines) {
    // Splits at the first '=', so a value may contain more '=' characters. A line with no '='
    // becomes a name with an empty value.
    const std::size_t eq = line.find('=');
    AppendFormField(body, line.substr(0, eq), eq == std::string::npos ? std::string() : line.substr(eq + 1));
  }
  return body;
}

std::string TQGX_Connect::PostFields(const std::vector<std::string>& lines) { return PostStream(FormOf(lines)); }

std::string TQGX_Connect::PostStream(const std::string& stream) {
  // Each post uses a new client, and the total timeout also serves as the read timeout.
  platform::HttpClient client(
      {.connectTimeout = FConnectTimeout, .readTimeout = FTotalTimeout, .totalTimeout = FTotalTimeout});
  return client.Post(Url(), stream, kFormType);
}

std::string TQGX_Connect::QueryKemu5(const std::string& Address) {
  std::vector<std::string> lines = TextLines(Address), codes;
  QueryKemu5(lines, codes);
  return platform::Trim(JoinLines(codes));
}

void TQGX_Connect::QueryKemu5(std::vector<std::string>& Address, std::vector<std::string>& RetKemu5) {
  // Address is rewritten to the lines actually sent, after the joined text is trimmed, so the
  // caller can pair them with the codes answered.
  Address = TextLines(platform::Trim(JoinLines(Address)));
  std::vector<std::string> lines = {"cmd=query_kemu5"};
  for (std::size_t i = 0; i < Address.size(); ++i)
    lines.push_back("address_" + std::to_string(i + 1) + "=" + Address[i]);
  const NameValueList reply = ReadReply(PostFields(lines));
  CheckStatus(reply, "QGX_Connect.QueryKemu5() fail, Detail: ");
  // Codes are appended one per address in order; they line up with Address only when RetKemu5
  // starts empty.
  for (std::size_t i = 0; i < Address.size(); ++i) RetKemu5.push_back(reply.Values("kemu5_" + std::to_string(i + 1)));
}

// The out parameters are filled only after the status check passes.
std::string TQGX_Connect::QueryQGXInfo(std::string& internet_online, std::string& address_db_version) {
  const NameValueList reply = ReadReply(PostFields({"cmd=query_qgx_info"}));
  CheckStatus(reply, "QGX_Connect.query_qgx_info() fail, Detail: ");
  internet_online = reply.Values("internet_online");
  address_db_version = reply.Values("address_db_version");
  return "Ver:" + reply.Values("qgx_version") + " DBVer:" + reply.Values("address_db_version") +
         " Sandbox:" + reply.Values("sandbox_mode") + " Internet:" + reply.Values("internet_online");
}

std::string TQGX_Connect::QueryBase(const std::string& Kemu5) {
  std::vector<std::string> bases;
  QueryBase(TextLines(Kemu5), bases);
  return platform::Trim(JoinLines(bases));
}

void TQGX_Connect::QueryBase(const std::vector<std::string>& Kemu5, std::vector<std::string>& RetBaseName) {
  std::vector<std::string> lines = {"cmd=query_base"};
  for (std::size_t i = 0; i < Kemu5.size(); ++i) lines.push_back("kemu5_" + std::to_string(i + 1) + "=" + Kemu5[i]);
  const NameValueList reply = ReadReply(PostFields(lines));
  CheckStatus(reply, "QGX_Connect.QueryBase() fail, Detail: ");
  for (std::size_t i = 0; i < Kemu5.size(); ++i) RetBaseName.push_back(reply.Values("base_" + std::to_string(i + 1)));
}

std::string TQGX_Connect::QueryDistance(const std::vector<std::string>& kemu5_senderpostcode,
                                        const std::vector<std::string>& kemu5_customerpostcode,
                                        std::vector<std::string>& RetDistance) {
  std::vector<std::string> lines = {"cmd=query_distance"};
  for (std::size_t i = 0; i < kemu5_senderpostcode.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    lines.push_back("kemu5_senderpostcode_" + n + "=" + kemu5_senderpostcode[i]);
    // at() throws std::out_of_range when there are fewer customer codes than sender codes; extra
    // customer codes are ignored.
    lines.push_back("kemu5_customerpostcode_" + n + "=" + kemu5_customerpostcode.at(i));
  }
  const NameValueList reply = ReadReply(PostFields(lines));
  // Distances are collected before the status is looked at, so even a failed reply appends one
  // entry per pair.
  for (std::size_t i = 0; i < kemu5_senderpostcode.size(); ++i)
    RetDistance.push_back(reply.Values("distance_" + std::to_string(i + 1)));
  const std::string failure = FailureText(reply, "QGX_Connect.QueryDistance() fail, Detail: ");
  return failure.empty() ? "OK" : failure;
}

std::string TQGX_Connect::transfer_waybill(const std::string& customer_id, const TWayBillPage& WayBillPage,
                                           const std::string& print_time) {
  // Building the form and posting it are separate steps, each available on its own.
  return PostTransferWaybill(TransferWaybillForm(customer_id, WayBillPage, print_time));
}

std::string TQGX_Connect::TransferWaybillForm(const std::string& customer_id, const TWayBillPage& WayBillPage,
                                              const std::string& print_time) {
  const TWayBillPage& p = WayBillPage;
  // package_size and temperature are fixed, create_time and print_time both take print_time,
  // account_id repeats customer_id and member_no goes empty.
  const std::vector<std::string> lines = {
      "cmd=transfer_waybill",
      "customer_id=" + customer_id,
      "tracking_number=" + p.tracking_number(),
      "order_no=" + p.Order_No(),
      "receiver_name=" + p.Receiver_Name(),
      "receiver_address=" + p.Receiver_Address(),
      "receiver_kemu5=" + p.Receiver_Kemu5(),
      "receiver_mobile=" + p.Receiver_Mobile(),
      "receiver_phone=" + p.Receiver_Phone(),
      "sender_name=" + p.Sender_Name(),
      "sender_address=" + p.Sender_Address(),
      "sender_kemu5=" + p.Sender_Kemu5(),
      "sender_phone=" + p.Sender_Phone(),
      "product_price=" + p.Product_price(),
      "product_name=" + p.Product_Name(),
      "comment=" + p.Comment(),
      "package_size=0001",
      "temperature=0001",
      "distance=" + p.Distance(),
      "delivery_date=" + p.Delivery_Date(),
      "delivery_timezone=" + p.Delivery_timezone(),
      "create_time=" + print_time,
      "print_time=" + print_time,
      "account_id=" + customer_id,
      "member_no=",
  };
  return FormOf(lines);
}

std::string TQGX_Connect::PostTransferWaybill(const std::string& form) {
  const NameValueList reply = ReadReply(PostStream(form));
  const std::string failure = FailureText(reply, "QGX_Connect.transfer_waybill() fail, Detail: ");
  return failure.empty() ? "OK" : failure;
}

void TQGX_Connect::QueryWaybillIDRange(const std::string& WaybillType, int Count,
                                       std::vector<std::string>& RetWaybillIDList) {
  // The customer comes from FCustomerID, not from a parameter.
  const NameValueList reply = ReadReply(PostFields({"cmd=query_waybill_id_range", "customer_id=" + FCustomerID,
                                                    "waybill_type=" + WaybillType, "count=" + std::to_string(Count)}));
  CheckStatus(reply, "QGX_Connect.QueryWaybillIDRange() fail, Detail: ");
  // waybill_id is a comma-separated list, split into RetWaybillIDList.
  TAPI_Common().Split(',', reply.Values("waybill_id"), RetWaybillIDList);
}

int TQGX_Connect::QueryWaybillIDRemain(const std::string& WaybillType) {
  const NameValueList reply = ReadReply(
      PostFields({"cmd=query_waybill_id_remain", "customer_id=" + FCustomerID, "waybill_type=" + WaybillType}));
  CheckStatus(reply, "QGX_Connect.QueryWaybillIDRemain() fail, Detail: ");
  // A missing or non-numeric remainder reads as 0.
  return IntegerOr0(reply.Values("waybill_id_remain"));
}

void TQGX_Connect::QueryWaybillIDBetween(const std::string& WaybillType, int Count, std::string& WaybillIDStart,
                                         std::string& WaybillIDEnd, int& RetCount) {
  std::string stream;
  // Built field by field, this gives the same body FormOf would give for the equivalent lines.
  AppendFormField(stream, "cmd", "query_waybill_id_between");
  AppendFormField(stream, "customer_id", FCustomerID);
  AppendFormField(stream, "waybill_type", WaybillType);
  AppendFormField(stream, "count", std::to_string(Count));
  const NameValueList reply = ReadReply(PostStream(stream));
  CheckStatus(reply, "QGX_Connect.QueryWaybillIDBetween() fail, Detail: ");
  WaybillIDStart = reply.Values("waybill_id_start");
  WaybillIDEnd = reply.Values("waybill_id_end");
  // A count that does not parse reads as 0.
  RetCount = IntegerOr0(reply.Values("count"));
}

std::string TQGX_Connect::QueryCustomer() {
  const NameValueList reply = ReadReply(PostFields({"cmd=query_customers"}));
  CheckStatus(reply, "QGX_Connect.QueryCustomer() fail, Detail: ");
  // Answers the whole reply list, status included, joined by CR LF.
  return reply.Text("\r\n");
}

}  // namespace qgx::client
