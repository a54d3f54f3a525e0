#include "gateway/CustomerLogin.h"

#include "foundation/Exception.h"
#include "gateway/QGX_SERVICE_Core.h"
#include "gateway/UserMessages.h"

namespace qgx::gateway {

CustomerLogin FindCustomerLogin(TdmQGX_SERVICE_Core& core, const std::string& customerId) {
  return core.WithMainDb([&](platform::sqlite::Database& db) {
    auto st = db.PrepareCached(
        "select customer_id, auth_code from customer_waybill_remain where customer_id = ? order by remain limit 1");
    st.Bind(1, customerId);
    if (!st.Step()) throw qgx::Exception(kCustomerUnknown);
    return CustomerLogin{st.ColumnText(0), st.ColumnText(1)};
  });
}

}  // namespace qgx::gateway
