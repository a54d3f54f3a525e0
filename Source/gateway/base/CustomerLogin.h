// CustomerLogin: the login under which a command calls the back end for a
// contract customer: the customer id and authorisation code of the
// customer's first row in the view customer_waybill_remain. Customers
// without an authorisation code have no row there, so they have no login.
#pragma once

#include <string>

#include "gateway/base/CommandContext.h"

namespace qgx::gateway {

struct CustomerLogin {
  std::string customerId;
  std::string authCode;
};

// The login of customerId, read under FQgxSqlite_Lock. Raises
// "[customer_id]契約客戶必須先設定在QGX內." when the customer has none;
// database failures pass on.
CustomerLogin FindCustomerLogin(const CommandContext& ctx, const std::string& customerId);

}  // namespace qgx::gateway
