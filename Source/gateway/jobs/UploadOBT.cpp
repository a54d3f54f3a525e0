// UploadOBT: the job that sends the companion product's printed waybills
// (table waybills of Data/development.sqlite3) through transfer_waybill and
// marks them sent.
//
// Each waybill is marked sent right after the back end has accepted it, so
// that a later failure neither sends the accepted ones again nor holds the
// rest back for good: a waybill the back end refuses stays "printed" and the
// run goes on with the next one; a failure of the exchange itself (back end
// down) ends the run, and the rest follow in a later run. The companion
// database (and FquobaDevDB_Lock, which terminate_trackingnumber takes too)
// is held only to read the batch and to mark each waybill, never while a
// waybill is on its way; the job runs on the job thread alone, so no other
// run sends the same batch meanwhile.
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/base/Exception.h"
#include "foundation/log/LogFunc.h"
#include "foundation/requests/NameValueList.h"
#include "gateway/commands/TransferWaybill.h"
#include "gateway/jobs/CompanionDb.h"
#include "gateway/jobs/JobThreadContext.h"
#include "gateway/jobs/Jobs.h"
#include "gateway/numbers/WaybillMask.h"

namespace qgx::gateway {
namespace {

using platform::sqlite::Database;
using platform::sqlite::Statement;

constexpr char kSelectPrinted[] =
    "select customer_name, customer_no, customer_address, customer_postcode, customer_mobile, customer_phone, "
    "sender_name, sender_address, sender_postcode, sender_phone, tracking_no, order_no, production_name, comment, "
    "temperature, distance, package_size, deliver_date, deliver_time, price, is_notify_sms, is_notify_email, "
    "sender_code, strftime('%Y-%m-%d %H:%M:%S', created_at), DATETIME('now'), paper_id, taxin, taxout, insurance, "
    "visa_print from waybills where state = 'printed' and tracking_no <> '' "
    "and created_at >= date('now','-14 day') limit ?";

constexpr char kMarkSent[] = "update waybills set state = 'sent' where tracking_no = ? and state = 'printed'";

// The request items of one row, in the order of the select's columns; an
// empty name is a column that the request takes from elsewhere.
constexpr const char* kColumnItems[] = {
    "receiver_name",   "member_no",    "receiver_address", "receiver_kemu5",    "receiver_mobile",
    "receiver_phone",  "sender_name",  "sender_address",   "sender_kemu5",      "sender_phone",
    "tracking_number", "order_no",     "product_name",     "comment",           "temperature",
    "distance",        "package_size", "delivery_date",    "delivery_timezone", "product_price",
    "notify_sms",      "notify_email", "account_id",       "create_time",       "print_time",
    "paper_id",        "taxin",        "taxout",           "insurance",         "temp_column2"};

void Put(NameValueList& request, const std::string& name, const std::string& value) { request.Add(name + "=" + value); }

NameValueList RequestOfRow(const Statement& row, const std::string& linkCustomerId) {
  NameValueList request;
  for (int column = 0; column < static_cast<int>(std::size(kColumnItems)); ++column) {
    Put(request, kColumnItems[column], row.IsNull(column) ? std::string() : row.ColumnText(column));
    if (std::string_view(kColumnItems[column]) == "receiver_phone") Put(request, "receiver_email", "");
  }
  Put(request, "upload_type", "qbqgx");
  Put(request, "customer_id", linkCustomerId);
  Put(request, "client_version", "1.9.6");
  Put(request, "client_ip", "");
  return request;
}

// Sends the printed waybills of the companion database and marks each
// accepted one.
void UploadPrintedWaybills(const JobCoreContext& core, const std::string& linkCustomerId,
                           const std::function<bool()>& stopRequested) {
  std::vector<NameValueList> waybills;
  const bool found = WithCompanionDb(core, [&](Database& db) {
    Statement st = db.Prepare(kSelectPrinted);
    st.Bind(1, core.Settings().FUploadOBT);
    while (st.Step()) waybills.push_back(RequestOfRow(st, linkCustomerId));
  });
  if (!found) return;
  // In memory only: the uploads of the companion product go through
  // transfer_waybill, which from now on also takes the clients' uploads.
  core.SetOBTActive();

  for (NameValueList& request : waybills) {
    if (stopRequested()) return;  // the rest stay "printed" for the next run
    const std::string trackingNo = request.Values("tracking_number");
    NameValueList response;
    LogRec("tsWaybill.CommaText=>" + MaskedCommaText(request, core.Settings().FqbOBTmask_Flag));
    try {
      ProcessCmd_TransferWaybill(core, request, response);
    } catch (const WaybillRefused& e) {
      // Left "printed" for the next run; the others still go.
      LogException(e, "SubJobsThread.UploadOBT() tracking_no=" + trackingNo + " refused.");
      continue;
    }
    LogRec("tsResponse.ToString=>" + response.Text());
    try {
      // A database gone meanwhile is logged as not found, and ends the run too.
      if (!WithCompanionDb(core, [&](Database& db) { db.Prepare(kMarkSent).Bind(1, trackingNo).Run(); })) return;
      LogRec(std::string(kMarkSent) + " (tracking_no=" + trackingNo + ")");
    } catch (const std::exception& e) {
      // Sending more that cannot be marked would only send them twice.
      LogException(e, std::string("更新waybills狀態失敗。") + kMarkSent + " (tracking_no=" + trackingNo + ")");
      return;
    }
  }
}

}  // namespace

void jobs::UploadOBT(JobThreadContext& ctx) {
  UploadPrintedWaybills(ctx.Core(), ctx.LinkCustomerID(), [&ctx] { return ctx.Terminated(); });
}

}  // namespace qgx::gateway
