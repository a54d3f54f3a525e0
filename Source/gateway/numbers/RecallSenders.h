// RecallSenders: the two senders of the tracking-number recall.
// Each posts unused tracking numbers back to the back end under the login
// of the request's customer and checks how many the back end confirms:
// ProcessCmd_RetrieveTrackingNumber the companion product's numbers
// (/w125/Index_qbqgx), ProcessCmd_RetrieveTrackingNumber_qgx the gateway's
// own ranges (/w125/Index_qgx). They are called by the recall jobs, not by
// the command server.
//
// Request: customer_id (trimmed and upper-cased, written back) and
// tracking_number (the numbers, comma-separated). The answer is true when
// the back end confirmed exactly ExpectedCount numbers, false when it
// answered "ok" without naming a count: only a true answer means the
// numbers are back. Reply gets status "OK" whenever the back end said "ok".
//
// Failures raise: the damaged main database, a customer without login, a
// confirmed count other than ExpectedCount, a refusal, and the failures of
// the exchange. The _qbqgx sender passes them on as they are; the _qgx one
// gives a 401 as "契客代號與授權碼驗證失敗." and every other failure as
// "連線至 WebService 時發生錯誤，原因：" + its message.
//
// Whether the back end may have taken the numbers is a question of its own
// (NumbersSurelyNotTaken): once a post has gone, only an answer says that
// they did not go back. A false answer (an "ok" without a count) and every
// failure but those below leave it open, and the numbers must then be
// counted as returned: numbers lost are cheap, a number handed out twice
// names two parcels.
//
// Safe on any thread. FQgxSqlite_Lock is taken for the customer lookup
// only; it is re-entrant, so the caller may hold it.
#pragma once

#include <cstdint>
#include <exception>

#include "foundation/base/Exception.h"
#include "foundation/requests/NameValueList.h"
#include "gateway/base/CommandContext.h"

namespace qgx::gateway {

bool ProcessCmd_RetrieveTrackingNumber(const CommandContext& ctx, NameValueList& Request, NameValueList& Reply,
                                       std::int32_t ExpectedCount);
bool ProcessCmd_RetrieveTrackingNumber_qgx(const CommandContext& ctx, NameValueList& Request, NameValueList& Reply,
                                           std::int32_t ExpectedCount);

// Raised by the senders where the numbers surely did not go back: before
// the post (the damaged main database, a customer without login), or where
// the back end said so (a refusal: a reply naming an error or a status
// other than ok; a confirmed count other than the one sent). Its class
// name in the log is that of the plain exception.
class RecallNotTaken : public qgx::Exception {
 public:
  using qgx::Exception::Exception;
};

// True when a failure raised by a sender means the numbers surely did not
// go back: RecallNotTaken, a failed read of the main database (only the
// customer lookup before the post reads it), no connection to the back
// end, or an answer with an HTTP error status. False for every failure
// after which they may have: a time-out once the post had gone, a broken
// connection, a reply that cannot be read.
bool NumbersSurelyNotTaken(const std::exception& failure);

}  // namespace qgx::gateway
